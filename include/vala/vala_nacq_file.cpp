#include "vala/vala_nacq_file.h"

#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "orv/orv_input_file.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

namespace {

const char* const signature = "Vala_NACQ_File::Vala_NACQ_File(const std::string& _filename)";

const char* const global = "global";
const char* const orvel = "orvel";

// Bytes asked of the system per read while looking for the end of the header.
constexpr size_t chunk_size = 64 * 1024;

// A missing file is told as such; any other cause (no permission, no descriptors left, a
// failed read) by the system's text.
[[noreturn]] void cannot_read(const std::string& filename, int err, const char* what)
{
    if (err == ENOENT)
        ORV_THROW(file_error, std::string(signature) + ": File not found: " + filename);
    ORV_THROW(file_error, std::string(what) + " '" + shown_name(filename) + "': " + std::strerror(err));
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

} // namespace

Vala_NACQ_File::Vala_NACQ_File(const std::string& filename, const int& hour_shift)
{
    ORV_Input_File file(filename);
    if (!file.is_open())
        cannot_read(filename, file.error(), "Cannot open");

    // The header is everything before the first zero byte; what follows it in the last
    // chunk read is the start of the sample block.
    std::string header;
    std::string after_header;
    bool terminated = false;
    std::vector<char> chunk(chunk_size);
    for (;;) {
        const ssize_t got = file.read_some(chunk.data(), chunk.size());
        if (got < 0)
            cannot_read(filename, errno, "Cannot read");
        if (got == 0)
            break;
        const char* const begin = chunk.data();
        const char* const end = begin + got;
        const char* const zero = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(got)));
        header.append(begin, zero ? zero : end);
        if (header.size() > max_header_bytes)
            ORV_THROW(file_error, "Cannot read '" + filename + "': its text header has no end (a zero byte) within " +
                                      std::to_string(max_header_bytes >> 20) + " MiB");
        if (zero) {
            after_header.assign(zero + 1, end);
            terminated = true;
            break;
        }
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
        ORV_THROW(file_error, "Cannot read '" + filename + "': its header declares " +
                                  std::to_string(number_of_channels_) + " channels of " +
                                  std::to_string(number_of_samples_) +
                                  " samples, more than a sample block can hold (4 GiB)");
    data_size_ = static_cast<uint32_t>(floats * sizeof(float));

    // The file must hold the whole block after its header before the block is made.
    const uint64_t after_zero = file.size() - std::min<uint64_t>(file.size(), header.size() + 1);
    if (after_zero < data_size_)
        block_missing();
    const size_t have = std::min<size_t>(after_header.size(), data_size_);
    auto block = std::make_unique_for_overwrite<char[]>(data_size_);
    std::memcpy(block.get(), after_header.data(), have);
    if (!file.read_exactly(block.get() + have, data_size_ - have))
        block_missing();
    data_ = std::move(block);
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
