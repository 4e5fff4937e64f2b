#include "vala/vala_nacq_file.h"

#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

namespace {

const char* const signature = "Vala_NACQ_File::Vala_NACQ_File(const std::string& _filename)";

const char* const global = "global";
const char* const orvel = "orvel";

// Bytes asked of the system per read while looking for the end of the header, and the
// first share of a sample block whose size the file cannot tell in advance.
constexpr size_t chunk_size = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Up to n bytes; 0 at the end of the file, -1 on an error.
ssize_t read_some(int fd, char* buffer, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

[[noreturn]] void file_not_found(const std::string& filename)
{
    ORV_THROW(file_error, std::string(signature) + ": File not found: " + filename);
}

[[noreturn]] void block_missing()
{
    ORV_THROW(file_error, signature);
}

// The header's lines, line ends ("\n" or "\r\n") removed.
std::vector<std::string> header_lines(const std::string& header)
{
    ParseLine lines(header, "\n", 0, false);
    for (std::string& line : lines.tokens())
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
    return std::move(lines.tokens());
}

// Bytes the file still holds after its current position, or -1 when it cannot say (a
// pipe or a device).
int64_t bytes_left(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        return -1;
    return std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - position);
}

// Reads exactly `size` bytes: those already read (`head`) and the rest from the file.
// Never allocates more than the file turns out to hold (at most twice that while
// growing on a file of unknown length).
std::unique_ptr<char[]> read_block(int fd, const std::string& head, size_t size)
{
    size_t have = std::min(head.size(), size);
    size_t capacity = size;
    const int64_t left = bytes_left(fd);
    if (left >= 0) {
        if (static_cast<uint64_t>(left) < size - have)
            block_missing();
    } else {
        capacity = std::min(size, std::max(have, chunk_size));
    }

    auto block = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(block.get(), head.data(), have);
    while (have < size) {
        if (have == capacity) {
            const size_t grown = capacity > size / 2 ? size : capacity * 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(bigger.get(), block.get(), have);
            block = std::move(bigger);
            capacity = grown;
        }
        const ssize_t got = read_some(fd, block.get() + have, capacity - have);
        if (got <= 0)
            block_missing();
        have += static_cast<size_t>(got);
    }
    return block;
}

} // namespace

Vala_NACQ_File::Vala_NACQ_File(const std::string& filename, const int& hour_shift)
{
    const Descriptor file(::open(filename.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        file_not_found(filename);

    // The header is everything before the first zero byte; what follows it in the last
    // chunk read is the start of the sample block.
    std::string header;
    std::string after_header;
    bool terminated = false;
    std::vector<char> chunk(chunk_size);
    for (;;) {
        const ssize_t got = read_some(file.get(), chunk.data(), chunk.size());
        if (got < 0)
            file_not_found(filename);
        if (got == 0)
            break;
        const char* const begin = chunk.data();
        const char* const end = begin + got;
        const char* const zero = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(got)));
        if (zero) {
            header.append(begin, zero);
            after_header.assign(zero + 1, end);
            terminated = true;
            break;
        }
        header.append(begin, end);
    }
    read_error_ = false;

    ORV_Conf conf;
    conf.object_lines(header_lines(header));

    sampling_rate_ = conf.getUnsigned(global, "sampling_rate");
    number_of_channels_ = conf.getUnsigned(global, "number_of_channels");
    number_of_samples_ = conf.getUnsigned(global, "number_of_samples");
    const int64_t seconds = static_cast<int64_t>(conf.getLong(global, "timestamp_sec")) + 3600 * int64_t{hour_shift};
    const int64_t microseconds = conf.getLong(global, "timestamp_usec");
    start_time_ = ACE_Time_Value(static_cast<time_t>(seconds), static_cast<suseconds_t>(microseconds));
    temp_degC_ = conf.getFloat(orvel, "temp_degC", -273.0f);
    try {
        const ParseLine tokens(conf.getString(global, "range"), ", ", 0, true);
        std::vector<float> values;
        values.reserve(tokens.size());
        for (const std::string& token : tokens.tokens())
            values.push_back(Convert::str2float(token));
        ranges_ = std::move(values);
        ranges_ok_ = ranges_.size() == number_of_channels_;
    } catch (const std::exception&) {
        ranges_ok_ = false;
    }
    try {
        compressed_ = conf.getBool(global, "compressed");
    } catch (const std::exception&) {
        compressed_ = false;
    }
    header_read_ = true;

    if (!terminated)
        return;
    // Counted in 64 bits: a header whose product does not fit the block size promises
    // more than any file this reader can hold.
    const uint64_t floats = uint64_t{number_of_channels_} * number_of_samples_;
    if (floats > std::numeric_limits<uint32_t>::max() / sizeof(float))
        block_missing();
    data_size_ = static_cast<uint32_t>(floats * sizeof(float));
    data_ = read_block(file.get(), after_header, data_size_);
}

Vala_NACQ_File::~Vala_NACQ_File() = default;

char* Vala_NACQ_File::copy_data(char*& destination) const
{
    if (!data_)
        return nullptr;
    char* const copy = new char[data_size_];
    std::memcpy(copy, data_.get(), data_size_);
    destination = copy;
    return copy;
}
