#include "limited_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "child_case.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ketrel_limits {

namespace {

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// The sanitized build runs several times slower (and its suite runs beside
// other work), so the time bound there is five times as long, as the test
// cases' own time limit is; it still stops a child that hangs.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kTimeScale = 5;
#else
constexpr unsigned kTimeScale = 1;
#endif

} // namespace

std::string ChildResult::Describe() const {
    std::string text = exited ? "exit status " + std::to_string(status) : "ended by signal " + std::to_string(status);
    if (!report.empty()) text += "; report:\n" + report.substr(0, 8000);
    return text;
}

ChildResult RunLimited(const std::function<std::string()>& work, int seconds, long megabytes) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.report = "no pipe";
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ostrel_test::boundAddressSpace(megabytes);
        ::alarm(unsigned(seconds) * kTimeScale);
        // An exception must not unwind into the test program's own code in the
        // child (the child would go on to run the remaining tests).
        std::string report;
        try {
            report = work();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what() + "\n";
        } catch (...) {
            report = "unknown exception\n";
        }
#if defined(__SANITIZE_ADDRESS__)
        // The child leaves by _exit, so the leak check runs here.
        if (__lsan_do_recoverable_leak_check()) report += "the leak checker found unreachable memory\n";
#endif
        WriteAll(fds[1], report);
        ::close(fds[1]);
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        result.report = "fork failed";
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.report.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = WTERMSIG(status);
    }
    return result;
}

} // namespace ketrel_limits
