// The independent SWF player (swfrender: Ruffle in headless Chromium) that
// lies beside the shared test files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::test {

// Folder of the player's scripts (render, compare).
std::filesystem::path PlayerToolDir();
// True when the player can run; otherwise `why` tells what is missing.
bool PlayerAvailable(std::string& why);

struct TPlayerRun {
    int Status = -1;  // the tool's exit status, -1 when it did not exit normally
    std::string Log;  // what it printed (stdout and stderr), the end of it when long
};

// Runs one of the player's scripts ("render" or "compare") with `args`,
// without a shell, its output going to `log`. Runs are taken one at a time
// across every process on the machine: each run starts by refreshing the
// player's package folder, which two runs at once can leave broken.
TPlayerRun RunPlayerTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::filesystem::path& log);

}  // namespace qv::test

// Skips the current test when the player cannot run.
#define QV_REQUIRE_PLAYER()                                              \
    do {                                                                 \
        std::string qvWhy;                                               \
        if (!::qv::test::PlayerAvailable(qvWhy)) GTEST_SKIP() << qvWhy;  \
    } while (0)
