// Runs a piece of a test in a child process, where limits can be set that the test
// program itself must not carry (memory, descriptors), and brings back its outcome.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace orv_test {

// The text `body` returns in a child process, or "exception: " and the text of what it
// threw, "ended by signal N" or "exit N" when the child ends otherwise.
inline std::string in_child(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        } catch (...) {
            text = "exception";
        }
        const ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return "no child";
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WEXITSTATUS(status));
    return text;
}

// Limits the address space of the calling process to what it maps now and `more` bytes
// besides (a limit relative to the mapped size holds for sanitized builds too, which map
// much without using it); false when the limit cannot be set.
inline bool limit_memory(unsigned long long more)
{
    unsigned long long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return false;
    const rlim_t limit = static_cast<rlim_t>(pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + more);
    const rlimit as{limit, limit};
    return ::setrlimit(RLIMIT_AS, &as) == 0;
}

// Takes every descriptor the calling process may still open, under a lowered limit, so
// that the next open fails with EMFILE; false when that could not be arranged.
inline bool exhaust_descriptors()
{
    const rlimit few{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
        return false;
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    return errno == EMFILE;
}

} // namespace orv_test
