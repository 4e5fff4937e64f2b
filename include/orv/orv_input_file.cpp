#include "orv/orv_input_file.h"

#include "orv/orv_fs.h"
#include "utils/throw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Bytes asked of the system per read of a line.
constexpr size_t line_chunk = 64 * 1024;

} // namespace

ORV_Input_File::ORV_Input_File(const std::string& path)
    : ORV_Input_File(path, [&path](int flags) {
          if (path.find('\0') != std::string::npos) {
              errno = EINVAL;
              return -1;
          }
          return ::open(path.c_str(), flags);
      })
{
}

ORV_Input_File::ORV_Input_File(const std::string& name, const std::function<int(int flags)>& open) : name_(name)
{
    fd_ = open(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
        close();
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        close();
        ORV_THROW(file_error, "'" + name_ + "' is not a regular file");
    }
    // O_NONBLOCK changes nothing for a regular file: reads wait for the disk as usual.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

ORV_Input_File::ORV_Input_File(ORV_Input_File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      size_(other.size_),
      name_(std::move(other.name_)),
      ahead_(std::move(other.ahead_)),
      next_(other.next_),
      lines_(other.lines_)
{
}

ORV_Input_File& ORV_Input_File::operator=(ORV_Input_File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        size_ = other.size_;
        name_ = std::move(other.name_);
        ahead_ = std::move(other.ahead_);
        next_ = other.next_;
        lines_ = other.lines_;
    }
    return *this;
}

ORV_Input_File::~ORV_Input_File()
{
    close();
}

void ORV_Input_File::close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ssize_t ORV_Input_File::read_some(char* buffer, size_t n)
{
    if (next_ < ahead_.size()) {
        const size_t k = std::min(n, ahead_.size() - next_);
        std::memcpy(buffer, ahead_.data() + next_, k);
        next_ += k;
        return static_cast<ssize_t>(k);
    }
    return read_file(buffer, n);
}

ssize_t ORV_Input_File::read_file(char* buffer, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool ORV_Input_File::read_exactly(char* buffer, size_t n)
{
    while (n > 0) {
        const ssize_t got = read_some(buffer, n);
        if (got <= 0)
            return false;
        buffer += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ORV_Input_File::read_exactly_at(char* buffer, size_t n, std::uint64_t offset) const
{
    while (n > 0) {
        const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool ORV_Input_File::read_line(std::string& line, bool& ended)
{
    line.clear();
    ended = false;
    const auto take = [&](const char* from, size_t n) {
        if (n > max_line_bytes - line.size())
            ORV_THROW(file_error, "Cannot read '" + name_ + "': line " + std::to_string(lines_ + 1) +
                                      " is longer than " + std::to_string(max_line_bytes >> 20) + " MiB");
        // Growing by doubling, but never past the bound: a line at the bound holds no
        // more than the bound. (A string's own growth, reserve included, may double past
        // it; a new string takes the room asked for.)
        if (n > line.capacity() - line.size()) {
            std::string grown;
            grown.reserve(std::min(max_line_bytes, std::max(line.size() + n, 2 * line.capacity())));
            grown.append(line);
            line.swap(grown);
        }
        line.append(from, n);
    };
    for (;;) {
        if (next_ == ahead_.size()) {
            ahead_.resize(line_chunk);
            next_ = 0;
            const ssize_t got = read_file(ahead_.data(), ahead_.size());
            if (got < 0) {
                const int err = errno;
                ahead_.clear();
                ORV_THROW(file_error, "Cannot read '" + name_ + "': " + std::strerror(err));
            }
            ahead_.resize(static_cast<size_t>(got));
            if (got == 0) {
                if (line.empty())
                    return false;
                ++lines_;
                return true;
            }
        }
        const char* const begin = ahead_.data() + next_;
        const size_t left = ahead_.size() - next_;
        const char* const end_of_line = static_cast<const char*>(std::memchr(begin, '\n', left));
        if (end_of_line != nullptr) {
            take(begin, static_cast<size_t>(end_of_line - begin));
            next_ += static_cast<size_t>(end_of_line - begin) + 1;
            ended = true;
            ++lines_;
            return true;
        }
        take(begin, left);
        next_ = ahead_.size();
    }
}

std::string shown_name(const std::string& name)
{
    std::string shown;
    for (const char c : name)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

std::string errno_text(int err)
{
    char buf[256];
    return std::to_string(err) + " (" + ::strerror_r(err, buf, sizeof buf) + ")";
}

std::string open_failure(const std::string& text, int err)
{
    return err == 0 || err == ENOENT ? text : text + ": " + errno_text(err);
}
