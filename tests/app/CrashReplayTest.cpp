// Every input a fuzz target ever found (a crash, a hang, a leak, a runaway
// allocation), kept under tests/<subsystem>/data/crashes/, replayed through
// every reader of fuzz/FuzzReaders. Each reading runs in a child process
// with a time limit, so a crash or a hang fails the test instead of ending
// or stopping the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzReaders.h"

namespace fs = std::filesystem;

namespace {

// Far above what any reader needs for a kept input, even under sanitizers.
constexpr auto kLimit = std::chrono::seconds(60);

std::vector<fs::path> KeptFindings() {
    std::vector<fs::path> files;
    for (const auto& subsystem : fs::directory_iterator("tests")) {
        const fs::path folder = subsystem.path() / "data" / "crashes";
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "exit 0" when the reader returned, else how the child ended.
std::string ReadInChild(const qv::fuzz::TReader& reader, const std::vector<uint8_t>& bytes) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        reader.Read(bytes.data(), bytes.size());
        ::_exit(0);
    }
    if (pid < 0) return "fork failed";
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "still running after 60 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

TEST(CrashReplay, EveryKeptFindingReadsCleanlyWithEveryReader) {
    const std::vector<fs::path> files = KeptFindings();
    ASSERT_FALSE(files.empty()) << "run from the project root";
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        for (const qv::fuzz::TReader& reader : qv::fuzz::Readers())
            EXPECT_EQ(ReadInChild(reader, bytes), "exit 0") << file.string() << " with " << reader.Name;
    }
}
