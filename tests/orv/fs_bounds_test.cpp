// What hostile files and names cost the store's readers and writers: memory in bounds,
// and errors that name their cause. Where memory is the point, the reading runs in a
// child process under an address-space limit.
#include "orv/orv_fs.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "child_process.h"
#include "error_text.h"
#include "sample_objects.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using orv_test::error_text;
using orv_test::in_child;
using orv_test::limit_memory;

namespace {

constexpr unsigned long long MiB = 1ull << 20;
constexpr unsigned long long GiB = 1ull << 30;

// Makes the file `size` bytes long; what is added holds no disk blocks.
void extend_sparse(const std::string& path, unsigned long long size)
{
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

orv_test::Sample sample()
{
    orv_test::Sample s;
    s.label = "channel";
    s.samples.assign(5000, 1.25f);
    s.table = {{1, 0.5f}};
    s.set_strings({"first", "", "third"});
    return s;
}

std::string summary(const orv_test::Sample& s)
{
    std::string text = s.label + " " + std::to_string(s.samples.size());
    for (const std::string& str : s.strings())
        text += " [" + str + "]";
    return text;
}

class FsBounds : public ::testing::Test {
protected:
    void TearDown() override { ORV_FS::set_roots("", "", ""); }
    Temp_Dir tmp;
};

TEST_F(FsBounds, WhatFollowsTheListOfStringsIsNeverRead)
{
    // A valid file followed by 3 GiB of nothing, read and unpacked under a limit of
    // 1 GiB more than the reader maps already.
    const ORV_FS store(true);
    const std::string expected = summary(sample());
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::string path = tmp / (compressed ? "c.sample" : "p.sample");
        store.write_packed_object(path, ORV_Packed_Object(sample(), false), false, compressed);
        extend_sparse(path, 3 * GiB);
        EXPECT_EQ(in_child([&] {
                      if (!limit_memory(GiB))
                          return std::string("no limit");
                      const ORV_Packed_Object packed = store.read_object(path);
                      orv_test::Sample back;
                      back.unpack_new(packed);
                      return summary(back);
                  }),
                  expected);
    }
}

TEST_F(FsBounds, ListOfStringsWhoseCountsTheFileCannotHoldIsRefused)
{
    const ORV_FS store(true);
    const std::string path = tmp / "c.sample";
    store.write_packed_object(path, ORV_Packed_Object(sample(), false), false, true);
    const std::string bytes = file_bytes(path);
    // The list ends the file: count 3, then "first" (5 and 2 pad bytes), "" (0), "third" (5).
    const size_t third = bytes.size() - 9;
    ASSERT_EQ(bytes.substr(third + 4), "third");
    const struct {
        const char* what;
        size_t at;
        std::uint32_t count;
    } cases[] = {
        {"list count beyond the file", third - 20, 0x40000000u},
        {"one string more than the file holds", third - 20, 4u},
        {"string beyond the file", third, 6u},
        {"string of a negative count", third, 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = bytes;
        std::memcpy(changed.data() + c.at, &c.count, 4);
        put_file(path, changed);
        EXPECT_EQ(error_text<std::underflow_error>([&] { store.read_object(path); }),
                  "Invalid ACE_Message_Block contents");
    }
    put_file(path, bytes);
    EXPECT_EQ(store.read_object(path).strings(), sample().strings());
}

TEST_F(FsBounds, APayloadThatCannotBeHeldIsRefusedBeforeItIsInflated)
{
    // 4 MiB of stored bytes declaring 580 channels of 1,843,200 samples: 4 GiB once
    // unpacked, under a limit of 1 GiB more than the reader maps. The stored bytes are
    // no zlib data at all: inflating them would fail on their first bytes.
    const std::uint32_t size = 580u * 1843200u * 4u;
    const std::uint32_t stored = 4 * MiB + 64 * 1024;
    ORV_Output_CDR cdr;
    marshal(cdr, std::string("acqdata"));
    marshal(cdr, 25u);
    marshal(cdr, std::string("x.acqdata"));
    marshal(cdr, std::string());
    marshal(cdr, 0u);
    marshal(cdr, stored);
    marshal(cdr, size);
    std::string bytes;
    for (const ACE_Message_Block* b = cdr.begin(); b; b = b->cont())
        bytes.append(b->rd_ptr(), b->length());
    bytes.append(stored, '\0');
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    bytes.append(4, '\0');
    const std::string path = tmp / "x.acqdata";
    put_file(path, bytes);

    const ORV_FS store(true);
    const std::string needed = "The acqdata object needs 4.0 GiB (4276224000 bytes) of memory to be unpacked, more "
                               "than this process may still take: ";
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "unpack" : "unpack_new");
        const std::string text = in_child([&] {
            if (!limit_memory(GiB))
                return std::string("no limit");
            const ORV_Packed_Object packed = store.read_object(path);
            return error_text<std::runtime_error>([&] {
                if (whole) {
                    ORV_ACQ_Data data;
                    data.unpack(packed, false);
                } else {
                    ORV_ACQ_Data data(packed);
                }
            });
        });
        EXPECT_EQ(text.substr(0, needed.size()), needed);
        EXPECT_EQ(text.back(), '.') << text;
    }
}

TEST_F(FsBounds, LinesLongerThan64MiBAreRefusedNamingTheFileAndTheLine)
{
    // Two short lines, then a line of 1 GiB of nothing (no disk blocks), read under a
    // limit of 256 MiB more than the reader maps.
    ORV_FS::set_roots(tmp.path(), "", "");
    const ORV_FS store(true);
    const struct {
        const char* name;
        std::function<void(const std::string&)> read;
    } readers[] = {
        {"r.kvd", [&](const std::string& path) { store.read_object(path); }},
        {"r.txt", [&](const std::string& path) { store.read_object(path); }},
        {"r.conf", [&](const std::string& path) { store.read_lines(path, false); }},
        {"s.conf", [&](const std::string&) { store.read_lines("s.conf", true); }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        const std::string path = tmp / r.name;
        put_file(path, "a=1\nb=2\n");
        extend_sparse(path, GiB);
        EXPECT_EQ(in_child([&] {
                      if (!limit_memory(256 * MiB))
                          return std::string("no limit");
                      return error_text<file_error>([&] { r.read(path); });
                  }),
                  "Cannot read '" + path + "': line 3 is longer than 64 MiB");
    }
    // A line of exactly 64 MiB is read.
    const std::string path = tmp / "long.txt";
    put_file(path, "a\n");
    extend_sparse(path, 2 + 64 * MiB);
    const Lines lines = store.read_lines(path, false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 64 * MiB);
}

TEST_F(FsBounds, NamesHoldingAZeroByteAreRefusedInBothModes)
{
    fs::create_directories(tmp / "site");
    ORV_FS::set_roots(tmp.path(), tmp.path(), "site");
    using namespace std::string_literals;
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "store");
        const ORV_FS store(plain);
        const std::string dir = plain ? tmp.path() : tmp / "site";
        const std::string at = plain ? dir + "/" : "";
        store.write_object(at + "a.sample", sample(), false);
        put_file(dir + "/r.txt", "x\n");
        const struct {
            const char* what;
            std::function<void()> call;
        } calls[] = {
            {"write_lines", [&] { store.write_lines(at + "w.txt\0junk"s, {"x"}); }},
            {"append_line", [&] { store.append_line(at + "w.txt\0junk"s, "x"); }},
            {"write_object", [&] { store.write_object(at + "w.sample\0junk"s, sample(), false); }},
            {"read_object", [&] { store.read_object(at + "a.sample\0.kvd"s); }},
            {"read_object of a binary kind", [&] { store.read_object(at + "a.sample\0junk"s); }},
            {"read_lines", [&] { store.read_lines(at + "r.txt\0junk"s, false); }},
            {"check_dir", [&] { store.check_dir(at + "sub\0junk/x.txt"s, true); }},
        };
        for (const auto& c : calls) {
            SCOPED_TRACE(c.what);
            EXPECT_NE(error_text<file_error>(c.call).find("path holds a zero byte: '"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(dir + "/w.txt"));
        EXPECT_FALSE(fs::exists(dir + "/w.sample"));
        EXPECT_FALSE(fs::exists(dir + "/sub"));
    }
    EXPECT_NE(error_text<file_error>([] { ORV_FS(true).read_lines("r.txt\0junk"s, true); })
                  .find("path holds a zero byte: 'r.txt\\0junk'"),
              std::string::npos);
}

TEST_F(FsBounds, OpeningWithoutDescriptorsLeftNamesTheCause)
{
    fs::create_directories(tmp / "site");
    ORV_FS::set_roots("", tmp.path(), "site");
    const ORV_FS plain(true);
    const ORV_FS in_store(false);
    plain.write_object(tmp / "a.sample", sample(), false);
    plain.write_object(tmp / "site/a.sample", sample(), false);
    put_file(tmp / "r.txt", "x\n");
    put_file(tmp / "site/r.txt", "x\n");
    const std::string cause = ": 24 (Too many open files)";
    const std::string read_lines = "std::vector<std::string> ORV_FS::read_lines(const std::string&) const";
    const std::vector<std::string> expected = {
        read_lines + cause,
        read_lines + cause,
        "ORV_FS::read_packed_object(): cannot read file '" + tmp / "a.sample" + "'" + cause,
        "ORV_FS::read_packed_object(): cannot read file '/a.sample'" + cause,
        "ORV_FS::my_write_lines(), cannot open '" + tmp / "w.txt" + "' for output" + cause,
        "ORV_FS::my_write_lines(), cannot open '" + tmp / "site/w.txt" + "' for output" + cause,
        "ORV_FS::my_write_lines(), cannot open '" + tmp / "r.txt" + "' for output" + cause,
        "ORV_FS::write_packed_object(), cannot open '" + tmp / "w.sample" + "' for output" + cause,
        "ORV_FS::write_packed_object(), cannot open '" + tmp / "site/w.sample" + "' for output" + cause,
    };
    std::string joined;
    for (const std::string& line : expected)
        joined += line + "\n";
    EXPECT_EQ(in_child([&] {
                  if (!orv_test::exhaust_descriptors())
                      return std::string("descriptors not exhausted");
                  const std::function<void()> calls[] = {
                      [&] { plain.read_lines(tmp / "r.txt", false); },
                      [&] { in_store.read_lines("r.txt", false); },
                      [&] { plain.read_object(tmp / "a.sample"); },
                      [&] { in_store.read_object("a.sample"); },
                      [&] { plain.write_lines(tmp / "w.txt", {"x"}); },
                      [&] { in_store.write_lines("w.txt", {"x"}); },
                      [&] { plain.append_line(tmp / "r.txt", "x"); },
                      [&] { plain.write_object(tmp / "w.sample", sample(), false); },
                      [&] { in_store.write_object("w.sample", sample(), false); },
                  };
                  std::string texts;
                  for (const auto& call : calls)
                      texts += error_text<file_error>(call) + "\n";
                  return texts;
              }),
              joined);
    // A missing file is told as before.
    EXPECT_EQ(error_text<file_error>([&] { plain.read_lines(tmp / "missing.txt", false); }), read_lines);
}

} // namespace
