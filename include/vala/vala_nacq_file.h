// Reader of the previous hardware generation's acquisition files (.nacq).
//
// A file is a text header in configuration syntax, one zero byte, and the samples of
// every channel as little-endian 32-bit floats, channel after channel:
//
//     [global]
//     sampling_rate=512
//     number_of_channels=6
//     number_of_samples=5120
//     timestamp_sec=1273671930
//     timestamp_usec=0
//     range=10, 10, 10, 10, 10, 10     (optional, one per channel)
//     compressed=false                 (optional; the samples are always plain floats)
//     [orvel]
//     temp_degC=21.5                   (optional)
//     <NUL><channels x samples x 4 bytes of samples><anything, ignored>
//
// Only the bytes before the zero byte are read as the header, and a header is short: one
// without its zero byte within max_header_bytes is refused. The reader opens only
// regular files (see ORV_Input_File), reads the whole file in its constructor and owns
// the sample block; ORV_ACQ_Data's constructor from a reader (orv_acq_data.cpp) builds an
// acquired block from it.
#pragma once

#include <ace/Time_Value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Vala_NACQ_File {
public:
    // The longest header read: 4 MiB.
    static constexpr size_t max_header_bytes = size_t{4} << 20;

    // Reads the file; hour_shift hours are added to the header's time. Failures:
    //   - the file does not exist: file_error
    //     "Vala_NACQ_File::Vala_NACQ_File(const std::string& _filename): File not found: " + name;
    //   - it cannot be opened or read for another cause: file_error
    //     "Cannot open '" + name + "': " (or "Cannot read '") + the system's text of the cause;
    //   - not a regular file (a FIFO, a device, a directory): ORV_Input_File's file_error;
    //   - no zero byte within the first max_header_bytes bytes: file_error
    //     "Cannot read '" + name + "': its text header has no end (a zero byte) within 4 MiB";
    //   - a required header key missing or malformed: the getter's std::invalid_argument;
    //   - channels x samples x 4 beyond 32 bits: file_error "Cannot read '" + name + "': its
    //     header declares <c> channels of <s> samples, more than a sample block can hold (4 GiB)";
    //   - fewer bytes after the zero byte than the header's channels x samples x 4: file_error
    //     "Vala_NACQ_File::Vala_NACQ_File(const std::string& _filename)".
    // A file without a zero byte gives a reader without a sample block.
    Vala_NACQ_File(const std::string& filename, const int& hour_shift);
    ~Vala_NACQ_File();
    Vala_NACQ_File(const Vala_NACQ_File&) = delete;
    Vala_NACQ_File& operator=(const Vala_NACQ_File&) = delete;

    uint32_t rate() const { return sampling_rate_; }
    uint32_t channels() const { return number_of_channels_; }
    uint32_t samples() const { return number_of_samples_; }
    // Time of the first sample.
    ACE_Time_Value timestamp() const { return start_time_; }

    // A copy of the sample block, allocated with new[]: stored in destination and
    // returned; the caller frees it with delete[]. Without a sample block: null, and
    // destination is left as it is.
    char* copy_data(char*& destination) const;

    // What the header says besides the block's shape.
    bool header_read() const { return header_read_; }
    bool has_data() const { return data_ != nullptr; }
    // The sample block, read in place (null without one): channels x samples floats.
    const char* data() const { return data_.get(); }
    const std::vector<float>& ranges() const { return ranges_; }
    // The header's range list holds exactly one number per channel.
    bool ranges_ok() const { return ranges_ok_; }
    bool compressed() const { return compressed_; }
    // -273.0 when the header gives no temperature.
    float temp_degC() const { return temp_degC_; }
    bool read_error() const { return read_error_; }

private:
    bool header_read_ = false;
    std::unique_ptr<char[]> data_;
    uint32_t data_size_ = 0;
    uint32_t sampling_rate_ = 0;
    uint32_t number_of_channels_ = 0;
    uint32_t number_of_samples_ = 0;
    ACE_Time_Value start_time_ = ACE_Time_Value::zero;
    std::vector<float> ranges_;
    bool ranges_ok_ = false;
    bool compressed_ = false;
    float temp_degC_ = -273.0f;
    bool read_error_ = true;
};
