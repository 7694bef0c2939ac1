// Runs a piece of work in a child process under a memory limit and a time
// limit, so that a test can show the work stays within both: a reader that
// allocates in proportion to what a file claims is stopped at the limit
// (and the test fails) instead of taking the machine's memory.
//
// The memory limit counts the bytes the child allocates beyond what it held
// when it started. Under AddressSanitizer (which reserves terabytes of
// address space, so an address-space limit cannot work) every allocation is
// checked against it through the sanitizer's allocation hook, and the child
// ends at once with OverMemory; otherwise the address space is limited, and
// an allocation beyond it fails inside the work.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*));
#endif

struct BoundedResult {
    enum Outcome { Finished, OverMemory, TimedOut, Crashed } How = Crashed;
    std::string Text;  // what the work returned, when it finished
    double Seconds = 0;
};

namespace bounded_child {

constexpr int kOverMemoryStatus = 97;

inline std::size_t& Limit() {
    static std::size_t limit = 0;
    return limit;
}

#if defined(__SANITIZE_ADDRESS__)
inline void OnAllocate(const volatile void*, std::size_t) {
    if (__sanitizer_get_current_allocated_bytes() > Limit()) _exit(kOverMemoryStatus);
}
inline void OnFree(const volatile void*) {}
#endif

inline void LimitMemory(std::int64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    Limit() = __sanitizer_get_current_allocated_bytes() + std::size_t(bytes);
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
#else
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(bytes);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
#endif
}

}  // namespace bounded_child

// work runs in a child that may allocate at most `bytes` more and must end
// within `seconds`; the text it returns comes back in Text.
inline BoundedResult RunBounded(std::int64_t bytes, int seconds, const std::function<std::string()>& work) {
    BoundedResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        bounded_child::LimitMemory(bytes);
        std::string text;
        try {
            text = work();
        } catch (...) {
            text = "(an exception left the work)";
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= std::size_t(n);
        }
        _exit(0);  // no leak check, no static destructors of the parent's state
    }
    close(fds[1]);
    const auto deadline = start + std::chrono::seconds(seconds);
    bool timedOut = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        if (poll(&p, 1, wait) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the child closed its end: it has ended
        result.Text.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (timedOut)
        result.How = BoundedResult::TimedOut;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == bounded_child::kOverMemoryStatus)
        result.How = BoundedResult::OverMemory;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.How = BoundedResult::Finished;
    else
        result.How = BoundedResult::Crashed;
    return result;
}
