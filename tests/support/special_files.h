// Files that are not regular files, made at test time in a temporary folder, for the
// readers to refuse; and a guard that turns a reader blocked in the open of a FIFO into
// a failed test instead of a hung one.
#pragma once

#include "temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orv_test {

struct Special_File {
    const char* kind;
    std::string path;
};

// A FIFO without a writer, a symbolic link to /dev/zero and a directory, each named
// after its kind with the given extension (".event").
inline std::vector<Special_File> special_files(const Temp_Dir& dir, const std::string& extension)
{
    const std::string fifo = dir / ("fifo" + extension);
    const std::string zero = dir / ("zero" + extension);
    const std::string folder = dir / ("folder" + extension);
    if (::mkfifo(fifo.c_str(), 0600) != 0 || ::symlink("/dev/zero", zero.c_str()) != 0 ||
        ::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the special files in " + dir.path());
    return {{"FIFO", fifo}, {"device", zero}, {"directory", folder}};
}

// A file of `size` bytes that begins with `head` and holds zeros after it, sparse, so
// that even gigabytes take no room on the disk.
inline void sparse_file(const std::string& path, const std::string& head, off_t size)
{
    put_file(path, head);
    if (::truncate(path.c_str(), size) != 0)
        throw std::runtime_error("cannot size " + path);
}

// Runs `read` on a thread of its own and tells whether it returned by itself. A reader
// that waits for a writer in the open of the FIFO `fifo` is released after a while by
// writers that open and close it, as often as it waits again, and the call counts as
// blocked.
template <class F>
bool returns_without_blocking(F&& read, const std::string& fifo)
{
    auto done = std::async(std::launch::async, std::forward<F>(read));
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    do {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    return false;
}

} // namespace orv_test
