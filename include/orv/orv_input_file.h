// A file opened for reading, the way every reader of files in the system opens one.
//
// The open never waits: it is made with O_NONBLOCK, so that a FIFO without a writer
// cannot block it. The file that was opened is then checked on its descriptor before a
// byte is read, and anything but a regular file (a FIFO, a device such as /dev/zero
// behind a link, which never ends, a directory, a socket) is refused with file_error
// "'" + name + "' is not a regular file". The descriptor is closed with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ORV_Input_File {
public:
    // Opens `path` as it is; a path holding a zero byte is not opened (EINVAL).
    explicit ORV_Input_File(const std::string& path);
    // Opens through `open`, which is given the flags to open with and returns a
    // descriptor, or -1 with errno set (the file store opens its paths beneath its
    // root); `name` is the file's name in the error.
    ORV_Input_File(const std::string& name, const std::function<int(int flags)>& open);
    ORV_Input_File(ORV_Input_File&& other) noexcept;
    ORV_Input_File& operator=(ORV_Input_File&& other) noexcept;
    ORV_Input_File(const ORV_Input_File&) = delete;
    ORV_Input_File& operator=(const ORV_Input_File&) = delete;
    ~ORV_Input_File();

    // False when the file could not be opened; error() is then the open's errno.
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Bytes of the file when it was opened.
    std::uint64_t size() const { return size_; }

    // Up to n bytes: how many were read, 0 at the end of the file, -1 on an error
    // (errno set).
    ssize_t read_some(char* buffer, size_t n);
    // Exactly n bytes; false when the file ends before them or a read fails.
    bool read_exactly(char* buffer, size_t n);
    // Exactly n bytes from `offset` on, whatever the reads above have taken; false when
    // the file ends before them or a read fails. Several threads may call it at once.
    bool read_exactly_at(char* buffer, size_t n, std::uint64_t offset) const;
    // The next line into `line`, without its "\n"; `ended` tells whether a "\n" ended
    // it (the last line of a file may lack one). False, with `line` empty, at the end
    // of the file. A failed read throws file_error naming the file and the cause; a line
    // longer than max_line_bytes throws file_error
    // "Cannot read '" + name + "': line <n> is longer than 64 MiB", before more of it is held.
    bool read_line(std::string& line, bool& ended);

    // The longest line read_line reads: 64 MiB, far above any line of a text file here.
    static constexpr size_t max_line_bytes = size_t{64} << 20;

private:
    void close() noexcept;
    // read_some past the bytes read ahead.
    ssize_t read_file(char* buffer, size_t n);

    int fd_ = -1;
    int error_ = 0;
    std::uint64_t size_ = 0;
    std::string name_;
    // Bytes read ahead by read_line, from `next_` to the end.
    std::vector<char> ahead_;
    size_t next_ = 0;
    // Lines read_line has begun.
    size_t lines_ = 0;
};

// A file name as shown in a message: a zero byte, which no file name holds, as "\\0".
std::string shown_name(const std::string& name);

// The error number, then the system's text for it: "13 (Permission denied)".
std::string errno_text(int err);

// The text of a failed open: a missing file is told by the text alone, any other cause
// (no descriptors left, no permission...) follows it: text + ": 24 (Too many open files)".
std::string open_failure(const std::string& text, int err);
