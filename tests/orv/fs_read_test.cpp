// What the file store's readers refuse, and that they refuse it before reading it.
#include "orv/orv_fs.h"

#include "allocation_limit.h"
#include "error_text.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_input_file.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "sample_objects.h"
#include "special_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::Allocation_Limit;
using orv_test::error_text;

namespace {

// Bytes this process has read from files so far.
std::uint64_t bytes_read()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// The fields of a file form before its payload, for a plain payload of `size` bytes, or
// one stored in `compressed_size` bytes.
std::string file_head(std::uint32_t size, std::uint32_t compressed_size = 0)
{
    ORV_Output_CDR cdr;
    marshal(cdr, std::string("sample"));
    marshal(cdr, 25u);
    marshal(cdr, std::string("big.sample"));
    marshal(cdr, std::string());
    marshal(cdr, 0u);
    marshal(cdr, compressed_size);
    marshal(cdr, size);
    std::string bytes(cdr.total_length(), '\0');
    orv_cdr::copy_out(cdr, bytes.data());
    return bytes;
}

} // namespace

// A FIFO, a device or a directory under the name of an object file, packed or text, is
// refused at once with its name: the open does not wait for a writer, and nothing is
// read from a device that never ends.
TEST(FsRead, SpecialFilesAreRefusedWithoutBeingRead)
{
    Temp_Dir tmp;
    for (const char* extension : {".event", ".acqdata", ".conf", ".kvd", ".filter", ".txt"}) {
        const std::vector<orv_test::Special_File> files = orv_test::special_files(tmp, extension);
        for (const orv_test::Special_File& file : files) {
            SCOPED_TRACE(std::string(file.kind) + " " + file.path);
            std::string text;
            bool conf_failed = false;
            const bool returned = orv_test::returns_without_blocking(
                [&] {
                    const Allocation_Limit limit(64 << 20);
                    text = error_text<std::exception>([&] { ORV_FS(true).read_object(file.path); });
                    conf_failed = ORV_Conf(file.path, true).read_failed();
                },
                files[0].path);
            EXPECT_TRUE(returned) << "blocked in the open";
            EXPECT_EQ(text, "'" + file.path + "' is not a regular file");
            EXPECT_TRUE(conf_failed);
        }
    }
}

// 3 GiB of zeros are no packed object: the fields before the payload say so, and the
// reader stops there, without reading the rest or making room for it.
TEST(FsRead, AFileThatCannotBeAPackedObjectIsRefusedBeforeItIsRead)
{
    Temp_Dir tmp;
    orv_test::sparse_file(tmp / "zeros.event", "", off_t{3} << 30);
    const std::uint64_t before = bytes_read();
    {
        const Allocation_Limit limit(1 << 20);
        EXPECT_EQ(error_text<std::exception>([&] { ORV_FS(true).read_object(tmp / "zeros.event"); }),
                  "Invalid ACE_Message_Block contents");
    }
    EXPECT_LT(bytes_read() - before, std::uint64_t{1} << 20);
}

// A file whose fields promise a payload that it holds is read whole; when there is no
// room for it, that is an error like any other, never a crash.
TEST(FsRead, NoRoomForAWholeFileIsAnError)
{
    Temp_Dir tmp;
    const std::uint32_t payload = 1u << 30;
    const std::string head = file_head(payload);
    orv_test::sparse_file(tmp / "big.sample", head, static_cast<off_t>(head.size() + payload + 4));
    const Allocation_Limit limit(64 << 20);
    EXPECT_THROW(ORV_FS(true).read_object(tmp / "big.sample"), std::bad_alloc);
}

// 3 GiB that a file's fields call a compressed payload but that are no zlib data: the
// payload is inflated from the file a piece at a time, and the first piece refuses it.
TEST(FsRead, ACompressedPayloadThatIsNoZlibDataIsRefusedAfterItsFirstPiece)
{
    Temp_Dir tmp;
    const std::uint32_t payload = 3u << 30;
    const std::string head = file_head(payload, payload);
    orv_test::sparse_file(tmp / "zeros.sample", head, static_cast<off_t>(head.size()) + payload + 4);
    const std::uint64_t before = bytes_read();
    {
        const Allocation_Limit limit(1 << 20);
        const ORV_Packed_Object packed = ORV_FS(true).read_object(tmp / "zeros.sample");
        orv_test::Sample sample;
        EXPECT_EQ(error_text<std::exception>([&] { sample.unpack_new(packed); }),
                  "void ORV_Packed_Object::unpack(const ORV_Packed_Object&)Z_DATA_ERROR");
    }
    EXPECT_LT(bytes_read() - before, std::uint64_t{1} << 20);
}

// The reader's own contract: regular files only, their size, their lines with or
// without a last line end.
TEST(FsRead, InputFileReadsLinesOfRegularFiles)
{
    Temp_Dir tmp;
    put_file(tmp / "lines", "a\r\n\nlast");
    ORV_Input_File in(tmp / "lines");
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(in.size(), 8u);
    std::vector<std::pair<std::string, bool>> lines;
    std::string line;
    bool ended = false;
    while (in.read_line(line, ended))
        lines.emplace_back(line, ended);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"a\r", true}, {"", true}, {"last", false}}));

    const ORV_Input_File missing(tmp / "missing");
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.error(), ENOENT);
}

// The writer keeps to the reader's limit of samples a stored channel: a block at the
// limit is written and read back; one sample more is refused when it is packed, so the
// store writes no file that it cannot read, for a block or an event around it.
TEST(FsRead, WhatTheWriterWritesTheReaderReads)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const unsigned limit = ORV_ACQ_Analogue_Data::max_stored_samples;
    ORV_ACQ_Data edge(512, 1, 0, limit, 7);
    edge.a(0)[limit - 1] = 2.5f;
    fs.write_object(tmp / "edge.acqdata", edge, false);
    const ORV_ACQ_Data back(fs.read_object(tmp / "edge.acqdata"));
    EXPECT_EQ(back.a(0).number_of_samples(), limit);
    EXPECT_EQ(back.a(0)[limit - 1], 2.5f);

    ORV_ACQ_Data over(512, 1, 0, limit + 1, 7);
    over.a(0).set_label("w01");
    const std::string text = "The channel \"w01\" holds 1843201 samples; a stored channel holds at most 1843200";
    EXPECT_EQ(error_text<std::length_error>([&] { ORV_Packed_Object(over, false); }), text);
    EXPECT_EQ(error_text<std::length_error>([&] { fs.write_object(tmp / "over.acqdata", over, false); }), text);
    EXPECT_EQ(error_text<std::length_error>([&] { fs.write_object(tmp / "over.event", ORV_Event(over), false); }),
              text);
    EXPECT_FALSE(std::filesystem::exists(tmp / "over.acqdata"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "over.event"));
}
