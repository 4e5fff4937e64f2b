#include "vala/vala_nacq_file.h"

#include "child_process.h"
#include "error_text.h"
#include "orv/orv_fs.h"
#include "special_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string fixtures = std::string(ORV_FIXTURES_DIR) + "/nacq/";
const std::string short_read_text = "Vala_NACQ_File::Vala_NACQ_File(const std::string& _filename)";

std::vector<float> block_of(const Vala_NACQ_File& file)
{
    char* copy = nullptr;
    if (!file.copy_data(copy))
        return {};
    const std::unique_ptr<char[]> owned(copy);
    std::vector<float> values(size_t{file.channels()} * file.samples());
    if (!values.empty())
        std::memcpy(values.data(), copy, values.size() * sizeof(float));
    return values;
}

std::vector<float> four_by_three()
{
    std::vector<float> v;
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 3; ++s)
            v.push_back(10.0f * c + s + 0.5f);
    return v;
}

std::string header(unsigned channels, unsigned samples, const std::string& more = "")
{
    return "[global]\nsampling_rate=512\nnumber_of_channels=" + std::to_string(channels) +
           "\nnumber_of_samples=" + std::to_string(samples) + "\ntimestamp_sec=1000\ntimestamp_usec=0\n" + more;
}

std::string float_bytes(const std::vector<float>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

} // namespace

// A full block is read whatever follows it; the time is the header's.
TEST(NacqFile, ReadsTheSampleBlockAndIgnoresTrailingBytes)
{
    for (const char* name : {"four_by_three.nacq", "trailing_bytes.nacq", "bare_header.nacq"}) {
        SCOPED_TRACE(name);
        const Vala_NACQ_File file(fixtures + name, 0);
        EXPECT_EQ(file.rate(), 512u);
        EXPECT_EQ(file.channels(), 4u);
        EXPECT_EQ(file.samples(), 3u);
        EXPECT_EQ(file.timestamp().sec(), 1273671930);
        EXPECT_EQ(file.timestamp().usec(), 250000);
        EXPECT_TRUE(file.header_read());
        EXPECT_FALSE(file.read_error());
        EXPECT_EQ(block_of(file), four_by_three());
    }
}

TEST(NacqFile, OptionalHeaderKeysDescribeTheFile)
{
    struct Case {
        const char* name;
        std::vector<float> ranges;
        bool ranges_ok;
        bool compressed;
        float temp;
    };
    const Case cases[] = {
        {"four_by_three.nacq", {10, 10, 5, 5}, true, true, 21.5f}, // "TRUE": still plain floats
        {"bare_header.nacq", {}, false, false, -273.0f},
        {"short_range.nacq", {1, 2}, false, false, -273.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vala_NACQ_File file(fixtures + c.name, 0);
        EXPECT_EQ(file.ranges(), c.ranges);
        EXPECT_EQ(file.ranges_ok(), c.ranges_ok);
        EXPECT_EQ(file.compressed(), c.compressed);
        EXPECT_EQ(file.temp_degC(), c.temp);
        EXPECT_EQ(block_of(file), four_by_three());
    }
}

TEST(NacqFile, FailuresNameTheReader)
{
    Temp_Dir dir;
    const std::string missing = dir / "missing.nacq";
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {fixtures + "short_block.nacq", short_read_text},
        // 2^34 bytes counted in 32 bits would be an empty block.
        {fixtures + "size_overflow.nacq", "Cannot read '" + fixtures +
                                              "size_overflow.nacq': its header declares 1073741824 channels of 4 "
                                              "samples, more than a sample block can hold (4 GiB)"},
        {missing, short_read_text + ": File not found: " + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            Vala_NACQ_File file(c.path, 0);
            ADD_FAILURE() << "no exception";
        } catch (const file_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(NacqFile, AFileThatExistsButCannotBeOpenedIsToldByItsCause)
{
    const std::string path = fixtures + "short_block.nacq";
    EXPECT_EQ(orv_test::in_child([&] {
                  if (!orv_test::exhaust_descriptors())
                      return std::string("descriptors not exhausted");
                  return orv_test::error_text<file_error>([&] { Vala_NACQ_File(path, 0); });
              }),
              "Cannot open '" + path + "': Too many open files");
    using namespace std::string_literals;
    EXPECT_EQ(orv_test::error_text<file_error>([&] { Vala_NACQ_File(path + "\0junk"s, 0); }),
              "Cannot open '" + path + "\\0junk': Invalid argument");
}

TEST(NacqFile, MissingRequiredKeyThrowsTheGettersError)
{
    EXPECT_THROW(Vala_NACQ_File(fixtures + "no_rate.nacq", 0), std::invalid_argument);
}

TEST(NacqFile, WithoutZeroByteThereIsNoSampleBlock)
{
    const Vala_NACQ_File file(fixtures + "no_terminator.nacq", 0);
    EXPECT_TRUE(file.header_read());
    EXPECT_EQ(file.channels(), 4u);
    EXPECT_FALSE(file.has_data());
    char marker = 'x';
    char* destination = &marker;
    EXPECT_EQ(file.copy_data(destination), nullptr);
    EXPECT_EQ(destination, &marker);
}

TEST(NacqFile, ZeroSamplesGiveAnEmptyBlock)
{
    const Vala_NACQ_File file(fixtures + "empty_block.nacq", 0);
    EXPECT_TRUE(file.has_data());
    EXPECT_EQ(file.channels(), 3u);
    EXPECT_EQ(file.samples(), 0u);
    EXPECT_TRUE(block_of(file).empty());
}

// The sample bytes hold configuration lines that would replace the header's keys if
// they were parsed as header.
TEST(NacqFile, OnlyBytesBeforeTheZeroByteAreHeader)
{
    const Vala_NACQ_File file(fixtures + "header_in_samples.nacq", 0);
    EXPECT_EQ(file.rate(), 512u);
    EXPECT_EQ(file.channels(), 2u);
    EXPECT_EQ(file.samples(), 10u);
    char* copy = nullptr;
    const std::unique_ptr<char[]> owned(file.copy_data(copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy, 20), std::string("\n[global]\nsampling_r"));
}

TEST(NacqFile, HourShiftAndMicrosecondCarryMoveTheTime)
{
    Temp_Dir dir;
    put_file(dir / "a.nacq", "[global]\nsampling_rate=100\nnumber_of_channels=1\nnumber_of_samples=1\n"
                             "timestamp_sec=10000\ntimestamp_usec=1500000\n" +
                                 std::string(1, '\0') + float_bytes({1.0f}));
    struct Case {
        int shift;
        time_t sec;
    };
    for (const Case c : {Case{0, 10001}, Case{2, 17201}, Case{-1, 6401}}) {
        const Vala_NACQ_File file(dir / "a.nacq", c.shift);
        EXPECT_EQ(file.timestamp().sec(), c.sec) << c.shift;
        EXPECT_EQ(file.timestamp().usec(), 500000) << c.shift;
    }
}

// A FIFO, a device or a directory is refused at once with its name: the open does not
// wait for a writer, and nothing is read from a device that never ends.
TEST(NacqFile, SpecialFilesAreRefusedWithoutBeingRead)
{
    Temp_Dir dir;
    const std::vector<orv_test::Special_File> files = orv_test::special_files(dir, ".nacq");
    for (const orv_test::Special_File& file : files) {
        SCOPED_TRACE(file.kind);
        std::string text;
        const bool returned = orv_test::returns_without_blocking(
            [&] { text = orv_test::error_text<std::exception>([&] { Vala_NACQ_File(file.path, 0); }); },
            files[0].path);
        EXPECT_TRUE(returned) << "blocked in the open";
        EXPECT_EQ(text, "'" + file.path + "' is not a regular file");
    }
}

// The header is short by its nature: one whose zero byte lies further in than the
// bound is refused with a text that says so, before anything else is read.
TEST(NacqFile, AHeaderLongerThanItsBoundIsRefused)
{
    Temp_Dir dir;
    const std::string keys = header(1, 2);
    const std::string tail = std::string(1, '\0') + float_bytes({1.5f, 2.5f});
    const auto padded_to = [&](size_t length) {
        const std::string line = "[pad]\nx=";
        return keys + line + std::string(length - keys.size() - line.size(), 'y');
    };
    put_file(dir / "longest.nacq", padded_to(Vala_NACQ_File::max_header_bytes) + tail);
    EXPECT_EQ(block_of(Vala_NACQ_File(dir / "longest.nacq", 0)), (std::vector<float>{1.5f, 2.5f}));

    for (const std::string& end : {tail, std::string()}) {
        put_file(dir / "long.nacq", padded_to(Vala_NACQ_File::max_header_bytes + 1) + end);
        EXPECT_EQ(orv_test::error_text<file_error>([&] { Vala_NACQ_File(dir / "long.nacq", 0); }),
                  "Cannot read '" + dir / "long.nacq" + "': its text header has no end (a zero byte) within 4 MiB");
    }
}
