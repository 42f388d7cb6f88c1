#pragma once
// Budget tests: work run in a forked child process, whose own CPU time and peak memory are measured.
// CPU time, not wall time, so a busy machine does not make a budget test flaky.

#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildUsage {

// Sanitizer builds run our code (not Qt's) several times slower and keep shadow memory and freed
// blocks besides.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
inline constexpr double kCpuSlack = 5;
inline constexpr double kMemorySlack = 3;
#else
inline constexpr double kCpuSlack = 1;
inline constexpr double kMemorySlack = 1;
#endif

struct Budget {
    double cpuSeconds;
    double peakMegabytes;
};

struct Usage {
    bool exited = false; // the child ended normally (not by a signal)
    int exitCode = -1;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

// Runs work in a child process that exits with work's result (0 to 255); the usage is the child's
// own, its peak memory included whatever the parent held when it forked.
inline Usage run(const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work());
    Usage usage;
    if (child < 0)
        return usage;
    int status = 0;
    rusage resources{};
    if (wait4(child, &status, 0, &resources) != child)
        return usage;
    usage.exited = WIFEXITED(status);
    usage.exitCode = usage.exited ? WEXITSTATUS(status) : -1;
    usage.cpuSeconds = double(resources.ru_utime.tv_sec + resources.ru_stime.tv_sec)
                       + double(resources.ru_utime.tv_usec + resources.ru_stime.tv_usec) / 1e6;
    usage.peakMegabytes = double(resources.ru_maxrss) / 1024; // kilobytes on Linux
    return usage;
}

} // namespace ChildUsage
