// One file in memory for a whole fuzzing run, rewritten for every input and opened by
// the reader under test through its /proc name, as a regular file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class Scratch_File {
public:
    explicit Scratch_File(const char* name)
    {
        fd_ = ::memfd_create(name, MFD_CLOEXEC);
        if (fd_ < 0)
            std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    Scratch_File(const Scratch_File&) = delete;
    Scratch_File& operator=(const Scratch_File&) = delete;
    ~Scratch_File() { ::close(fd_); }

    // Replaces the file's bytes; returns its path.
    const std::string& write(const uint8_t* data, size_t size)
    {
        if (::ftruncate(fd_, 0) != 0 || (size > 0 && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)))
            std::abort();
        return path_;
    }

private:
    int fd_ = -1;
    std::string path_;
};
