// Independent command-line tools (sox, lame, ffmpeg, ffprobe) that tests
// use to make inputs and to check outputs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::test {

// True when an executable of that name is on the PATH.
bool HasTool(const std::string& name);
// Runs args[0] with args, without a shell; standard output goes to `out`
// (when not empty), errors are appended to `log`. The exit status, -1 when
// the program did not exit normally, 127 when it could not be started.
int RunTool(const std::vector<std::string>& args, const std::filesystem::path& out,
            const std::filesystem::path& log);
// A whole file as text ("" when it cannot be read).
std::string ReadTextFile(const std::filesystem::path& path);

}  // namespace qv::test

// Skips the current test unless every named tool is installed.
#define QV_REQUIRE_TOOLS(...)                                                              \
    do {                                                                                   \
        for (const char* qvTool : {__VA_ARGS__})                                           \
            if (!::qv::test::HasTool(qvTool)) GTEST_SKIP() << qvTool << " is not installed"; \
    } while (0)
