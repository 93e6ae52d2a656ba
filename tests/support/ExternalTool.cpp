/*
 * Finds and runs command-line programs for tests without a shell, using fork and execvp and then
 * waiting for the child.
 */
#include "tests/support/ExternalTool.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::test {

bool HasTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    // Empty PATH entries are skipped, and a tool counts only if the file is executable by this
    // process.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

int RunTool(const std::vector<std::string>& args, const fs::path& out, const fs::path& log) {
    if (args.empty()) return 127;
    std::vector<char*> argv;
    // The pointers refer into args, which stays alive until the child has exec'd.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The child ends with _exit so the parent's cleanup and buffered output do not run twice.
        // An output or log file that cannot be opened, or a program that cannot start, gives 127.
        if (!out.empty() && !::freopen(out.c_str(), "wb", stdout)) ::_exit(127);
        if (!::freopen(log.c_str(), "ab", stderr)) ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    // A signal or other abnormal end gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadTextFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace qv::test
