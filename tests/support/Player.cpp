/*
 * Finds the swfrender scripts beside the shared test data and checks that chromium, the render
 * script and node are present. It runs a script under bash through posix_spawnp, sending both
 * stdout and stderr to one log file. An flock on a file in the temporary folder is taken before
 * the spawn and held until the child has been reaped, so concurrent test processes run the tool
 * one after another.
 */
#include "tests/support/Player.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/TestData.h"

extern char** environ;

namespace qv::test {

namespace {

// Holds an exclusive lock on a file for as long as it lives.
class TFileLock {
public:
    explicit TFileLock(const std::filesystem::path& path)
        : FFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {
        // If open fails, FFd stays at -1 and the object holds no lock; flock is retried only when
        // a signal interrupts it.
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TFileLock() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd;
};

constexpr size_t kLogTail = 4000;

std::string ReadTail(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the last kLogTail characters behind a leading "...", so a 5000-character log yields
    // "..." plus its final 4000.
    if (text.size() > kLogTail) text = "..." + text.substr(text.size() - kLogTail);
    return text;
}

}  // namespace

std::filesystem::path PlayerToolDir() {
    return std::filesystem::path(TestDataDir()).parent_path() / "tools" / "swfrender";
}

bool PlayerAvailable(std::string& why) {
    if (!std::filesystem::exists("/usr/bin/chromium"))
        why = "/usr/bin/chromium not installed";
    else if (!std::filesystem::exists(PlayerToolDir() / "render"))
        why = "swfrender not found at " + PlayerToolDir().string();
    else if (std::system("node --version > /dev/null 2>&1") != 0)
        why = "node not installed";
    else
        return true;
    return false;
}

TPlayerRun RunPlayerTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::filesystem::path& log) {
    TPlayerRun run;
    const std::string script = (PlayerToolDir() / tool).string();
    std::vector<std::string> words{"bash", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the log as descriptor 1 in the child and then copies it onto 2, so both streams land
    // in one truncated file in the order they are written.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    TFileLock lock(std::filesystem::temp_directory_path() / "quorvane-swfrender.lock");
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        run.Log = "could not start " + script + ": " + std::strerror(err);
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1, the same as a run that never started.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Log = ReadTail(log);
    return run;
}

}  // namespace qv::test
