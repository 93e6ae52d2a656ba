// Runs the benchmark program again as a child, so that every measurement has
// a fresh process: what it prints, its wall and CPU time, its peak memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv::bench {

struct TChildRun {
    std::string Out;  // standard output
    double Wall = 0;  // seconds
    double Cpu = 0;   // user and system seconds
    long PeakKB = 0;  // peak resident memory
    bool Ok = false;  // exited with status 0
};

inline TChildRun RunChild(const std::string& self, const std::vector<std::string>& args) {
    TChildRun r;
    int fd[2];
    if (pipe(fd) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], STDOUT_FILENO);
        close(fd[0]);
        close(fd[1]);
        std::vector<char*> argv{const_cast<char*>(self.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(fd[1]);
    char buf[256];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) r.Out.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.PeakKB = usage.ru_maxrss;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace qv::bench
