#include "orv/orv_packed_object.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_limit.h"
#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"
#include "sample_objects.h"

using orv_test::Allocation_Limit;
using orv_test::Axle_Standin;
using orv_test::Bare;
using orv_test::Bytes;
using orv_test::deflate;
using orv_test::cdr_bytes;
using orv_test::hex;
using orv_test::Own_Time;
using orv_test::same_time;
using orv_test::Sample;
using orv_test::to_hex;

namespace {

const std::string unpack_text = "void ORV_Packed_Object::unpack(const ORV_Packed_Object&)";
const std::string invalid_text = "Invalid ACE_Message_Block contents";
const std::string zero_text = "Zero length ACE_Message_Block";

struct Block_Deleter {
    void operator()(ACE_Message_Block* mb) const { mb->release(); }
};
using Block = std::unique_ptr<ACE_Message_Block, Block_Deleter>;

Bytes block_bytes(const ACE_Message_Block& mb)
{
    return Bytes(mb.rd_ptr(), mb.rd_ptr() + mb.length());
}

Bytes file_bytes(const ORV_Packed_Object& packed, bool compress)
{
    Block block(packed.marshal(compress));
    return block_bytes(*block);
}

ORV_Packed_Object read_file(const Bytes& bytes)
{
    ACE_Message_Block mb(bytes.size());
    mb.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ORV_Packed_Object(&mb);
}

Bytes payload_of(const ORV_Packed_Object& packed)
{
    const size_t n = packed.compressed_size() != 0 ? packed.compressed_size() : packed.size();
    return Bytes(packed.data(), packed.data() + n);
}

Timestamp at(int64_t sec, int64_t usec)
{
    return Timestamp(sec, usec);
}

Sample make_sample()
{
    Sample s;
    s.set_timestamp(at(1273671930, 123456));
    s.set_path("data/in.sample");
    s.set_strings({"first", "", "third"});
    s.label = "channel A";
    for (int i = 0; i < 1000; ++i)
        s.samples.push_back(float(i % 17) * 0.5f);
    s.table = {{1, 1.5f}, {70000, -2.0f}};
    return s;
}

void expect_same_sample(const Sample& got, const Sample& want)
{
    EXPECT_TRUE(same_time(got.timestamp(), want.timestamp()));
    EXPECT_EQ(got.path(), want.path());
    EXPECT_EQ(got.strings(), want.strings());
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.samples, want.samples);
    EXPECT_EQ(got.table, want.table);
}

// The fields of a file form, written as the file holds them; tests change one
// field at a time.
struct Form {
    std::vector<std::string> names{"sample"}; // class name (after "ZLIB" in old files)
    unsigned version = 25;
    std::string filename = "f.sample";
    std::string path;
    unsigned reserved = 0;
    unsigned compressed_size = 0;
    unsigned size = 8;
    Bytes payload = Bytes(8, 0);
    bool with_strings = true;
    long long strings_count = -1; // written in place of the list's own count when >= 0
    std::vector<std::string> strings{"s"};
    size_t cut = 0; // bytes dropped from the end
};

Bytes file_form(const Form& f)
{
    ORV_Output_CDR cdr;
    for (const auto& name : f.names)
        marshal(cdr, name);
    marshal(cdr, f.version);
    marshal(cdr, f.filename);
    marshal(cdr, f.path);
    marshal(cdr, f.reserved);
    marshal(cdr, f.compressed_size);
    marshal(cdr, f.size);
    if (!f.payload.empty())
        cdr.write_octet_array(f.payload.data(), static_cast<ACE_CDR::ULong>(f.payload.size()));
    if (f.strings_count >= 0) {
        marshal(cdr, static_cast<unsigned>(f.strings_count));
        for (const auto& str : f.strings)
            marshal(cdr, str);
    } else if (f.with_strings) {
        marshal(cdr, f.strings);
    }
    Bytes bytes = cdr_bytes(cdr);
    bytes.resize(bytes.size() - f.cut);
    return bytes;
}

// A form whose payload is a real packed payload of `s`, plain or compressed.
Form form_of(const Sample& s, bool compressed)
{
    const ORV_Packed_Object packed(s, false);
    Form f;
    f.payload = payload_of(packed);
    f.size = packed.size();
    if (compressed) {
        f.payload = deflate(f.payload);
        f.compressed_size = static_cast<unsigned>(f.payload.size());
    }
    return f;
}

// --- file form -----------------------------------------------------------------

TEST(PackedFileForm, AxleExampleByteForByte)
{
    Axle_Standin axle;
    axle.set_timestamp(at(0x4BEAB0FA, 0x0001E240));
    axle.t0 = 1.0f;
    axle.x = 2.0f;
    axle.v = -1.0f;
    axle.bw = 0.5f;
    axle.cw = 100.0f;
    axle.rcs = 0.0f;

    const ORV_Packed_Object packed(axle, false);
    const Bytes bytes = file_bytes(packed, false);
    const Bytes expected = hex("04000000 61786c65"     // class name "axle"
                               "19000000"              // version 25
                               "06000000 782e61786c65" // file name "x.axle"
                               "0000"                  // pad
                               "00000000"              // empty path
                               "00000000"              // reserved
                               "00000000"              // compressed size
                               "20000000"              // size 32
                               "FAB0EA4B 40E20100"     // seconds, microseconds
                               "0000803f 00000040 000080bf 0000003f 0000c842 00000000"
                               "00000000"); // no strings
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(to_hex(bytes), to_hex(expected));

    Axle_Standin back;
    back.unpack(read_file(bytes), false);
    EXPECT_TRUE(same_time(back.timestamp(), axle.timestamp()));
    EXPECT_EQ(back.v, -1.0f);
    EXPECT_EQ(back.cw, 100.0f);
    EXPECT_EQ(back.path(), "");
}

TEST(PackedFileForm, CompressedAndPlainFormsRoundTrip)
{
    const Sample s = make_sample();
    for (bool pack_compressed : {false, true}) {
        for (bool write_compressed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pack " << pack_compressed << " write " << write_compressed);
            const ORV_Packed_Object packed(s, pack_compressed);
            EXPECT_EQ(packed.compressed_size() != 0, pack_compressed);

            const ORV_Packed_Object read = read_file(file_bytes(packed, write_compressed));
            EXPECT_EQ(read.compressed_size() != 0, pack_compressed || write_compressed)
                << "a compressed payload is always written compressed";
            EXPECT_EQ(packed.compressed_size() != 0, pack_compressed) << "writing leaves the packed object as it was";
            EXPECT_EQ(read.class_name(), "sample");
            EXPECT_EQ(read.version(), 25u);
            EXPECT_EQ(read.size(), packed.size());
            EXPECT_EQ(read.strings(), s.strings());

            Sample back;
            back.unpack(read, false);
            expect_same_sample(back, s);
            EXPECT_EQ(back.seen_version, 25u);
        }
    }
}

TEST(PackedFileForm, PayloadThatGrowsIsStillStoredCompressed)
{
    Bare tiny;
    const ORV_Packed_Object packed(tiny, true);
    EXPECT_EQ(packed.size(), 8u);
    EXPECT_GT(packed.compressed_size(), packed.size());
    Bare back;
    back.unpack(read_file(file_bytes(packed, false)), false);
    EXPECT_TRUE(same_time(back.timestamp(), tiny.timestamp()));
}

TEST(PackedFileForm, ReadsFromChainedAndMisalignedBlocks)
{
    const Sample s = make_sample();
    const Bytes bytes = file_bytes(ORV_Packed_Object(s, false), false);
    const size_t split = 13;

    // A block whose data starts 3 bytes past an aligned address, continued by a
    // second block.
    ACE_Message_Block first(split + 3);
    first.rd_ptr(3);
    first.wr_ptr(3);
    first.copy(reinterpret_cast<const char*>(bytes.data()), split);
    ACE_Message_Block second(bytes.size() - split);
    second.copy(reinterpret_cast<const char*>(bytes.data()) + split, bytes.size() - split);
    first.cont(&second);

    const ORV_Packed_Object read(&first);
    first.cont(nullptr);
    Sample back;
    back.unpack(read, false);
    expect_same_sample(back, s);
}

// Wherever the file's bytes lie, the plain payload is read from an 8-aligned address:
// in place, copied, or (when the packed object takes the block over) moved within
// the block; the fields and the file form come out the same.
TEST(PackedFileForm, PlainPayloadIsReadAlignedWhereverTheBytesLie)
{
    const Sample s = make_sample();
    const Bytes bytes = file_bytes(ORV_Packed_Object(s, false), false);
    for (size_t lead = 0; lead < 8; ++lead) {
        SCOPED_TRACE(testing::Message() << "lead " << lead);
        auto placed = [&] {
            Block block(new ACE_Message_Block(bytes.size() + lead));
            block->rd_ptr(lead);
            block->wr_ptr(lead);
            block->copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return block;
        };
        const Block kept = placed();
        const ORV_Packed_Object read(kept.get());
        const ORV_Packed_Object adopted(placed().release(), ORV_Packed_Object::Adopt{});
        for (const ORV_Packed_Object* packed : {&read, &adopted}) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(packed->data()) % 8, 0u);
            EXPECT_EQ(packed->strings(), s.strings());
            EXPECT_EQ(to_hex(file_bytes(*packed, false)), to_hex(bytes));
            Sample back;
            back.unpack(*packed, false);
            expect_same_sample(back, s);
        }
        // The block read without taking it over is left as it was.
        EXPECT_EQ(to_hex(block_bytes(*kept)), to_hex(bytes));
    }
}

// A packed object writes its fields as they stand, also after a new path, and its
// copies write what it writes.
TEST(PackedFileForm, WritesTheFieldsAsTheyStandAfterPacking)
{
    const Sample s = make_sample();
    ORV_Packed_Object packed(s, false);
    const Bytes first = file_bytes(packed, false);
    const ORV_Packed_Object copy(packed);
    packed.set_path("/moved/to/here.sample");
    const ORV_Packed_Object read = read_file(file_bytes(packed, false));
    EXPECT_EQ(read.path(), "/moved/to/here.sample");
    EXPECT_EQ(to_hex(file_bytes(copy, false)), to_hex(first));
    EXPECT_EQ(read_file(first).path(), s.path());
    Sample back;
    back.unpack(read, false);
    Sample want = s;
    want.set_path("/moved/to/here.sample");
    expect_same_sample(back, want);
}

// Every test of the reader, in its order, with the text it throws.
TEST(PackedFileForm, ReaderChecksInOrder)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const std::string* text; // null: accepted
    };
    auto with = [](auto change) {
        Form f;
        change(f);
        return file_form(f);
    };
    const Bytes valid = file_form(Form{});
    const Case cases[] = {
        {"31 bytes", Bytes(valid.begin(), valid.begin() + 31), &zero_text},
        {"empty class name", with([](Form& f) { f.names = {""}; }), &invalid_text},
        {"class name past the end", with([](Form& f) { f.names = {std::string(100, 'c')}; f.cut = 100; }),
         &invalid_text},
        {"version 0", with([](Form& f) { f.version = 0; }), &invalid_text},
        {"empty file name", with([](Form& f) { f.filename = ""; }), &invalid_text},
        {"path cut short", with([](Form& f) { f.path = std::string(60, 'p'); f.with_strings = false; f.payload = {}; f.size = 0; f.cut = 40; }),
         &invalid_text},
        {"compressed size beyond the block", with([](Form& f) { f.compressed_size = 0xFFFFFFFC; }), &invalid_text},
        {"plain size beyond the block", with([](Form& f) { f.size = 0xFFFFFFFC; }), &invalid_text},
        {"plain payload cut short", with([](Form& f) { f.size = 40; }), &invalid_text},
        {"compressed payload cut short", with([](Form& f) { f.compressed_size = 40; f.size = 100000; }),
         &invalid_text},
        {"no count of strings", with([](Form& f) { f.with_strings = false; }), &invalid_text},
        {"huge count of strings", with([](Form& f) { f.strings_count = 0xFFFFFFFF; }),
         &invalid_text},
        {"last string cut short", with([](Form& f) { f.strings = {"abc", "defgh"}; f.cut = 2; }), &invalid_text},
        {"well formed", valid, nullptr},
        {"empty path", with([](Form& f) { f.path = ""; }), nullptr},
        {"leading ZLIB", with([](Form& f) { f.names = {"ZLIB", "sample"}; }), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Allocation_Limit limit(1 << 20);
        try {
            const ORV_Packed_Object read = read_file(c.bytes);
            EXPECT_EQ(c.text, nullptr) << "accepted";
            EXPECT_EQ(read.class_name(), "sample");
            EXPECT_EQ(read.strings(), std::vector<std::string>{"s"});
        } catch (const std::underflow_error& e) {
            ASSERT_NE(c.text, nullptr) << e.what();
            EXPECT_EQ(e.what(), *c.text);
        }
    }
    EXPECT_THROW(ORV_Packed_Object(static_cast<const ACE_Message_Block*>(nullptr)), std::underflow_error);
}

// A file's reader checks the fields before the payload on the first bytes of the file
// and its length: a count beyond the file is refused though the bytes it counts are not
// at hand; a field past the bytes at hand is left to the reader of the whole file.
TEST(PackedFileForm, FileHeadIsCheckedOnTheFirstBytesAndTheLength)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t length; // of the file; 0: the bytes' own
        size_t available;     // 0: all the bytes
        const std::string* text; // null: not refused
    };
    auto with = [](auto change) {
        Form f;
        change(f);
        return file_form(f);
    };
    const Bytes valid = file_form(Form{});
    const Bytes gigabyte = with([](Form& f) { f.size = 1u << 30; f.payload = {}; f.with_strings = false; });
    const Case cases[] = {
        {"well formed", valid, 0, 0, nullptr},
        {"well formed, 4 bytes at hand", valid, 0, 4, nullptr},
        {"payload beyond the bytes at hand", gigabyte, (1u << 30) + 64, 0, nullptr},
        {"payload beyond the file", gigabyte, (1u << 30) - 1, 0, &invalid_text},
        {"compressed payload beyond the file",
         with([](Form& f) { f.compressed_size = 1000; f.size = 100000; f.payload = {}; }), 900, 0, &invalid_text},
        {"class name beyond the file", with([](Form& f) { f.names = {std::string(100, 'c')}; }), 64, 8, &invalid_text},
        {"file name beyond the bytes at hand", with([](Form& f) { f.filename = std::string(100, 'f'); }), 0, 40,
         nullptr},
        {"empty class name", with([](Form& f) { f.names = {""}; }), 0, 0, &invalid_text},
        {"version 0", with([](Form& f) { f.version = 0; }), 0, 0, &invalid_text},
        {"empty file name", with([](Form& f) { f.filename = ""; }), 0, 0, &invalid_text},
        {"no count of strings, which lies past the payload", with([](Form& f) { f.with_strings = false; }), 0, 0,
         nullptr},
        {"31 bytes", Bytes(valid.begin(), valid.begin() + 31), 0, 0, &zero_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t length = c.length != 0 ? c.length : c.bytes.size();
        const size_t available = std::min<size_t>(c.available != 0 ? c.available : c.bytes.size(), length);
        try {
            ORV_Packed_Object::check_file_head(reinterpret_cast<const char*>(c.bytes.data()), available, length);
            EXPECT_EQ(c.text, nullptr) << "not refused";
        } catch (const std::underflow_error& e) {
            ASSERT_NE(c.text, nullptr) << e.what();
            EXPECT_EQ(e.what(), *c.text);
        }
    }
}

TEST(PackedFileForm, FieldsReadBeforeAFailureKeepTheirNewValues)
{
    ORV_Packed_Object packed(make_sample(), false);
    Form f;
    f.names = {"other"};
    f.version = 0;
    const Bytes bytes = file_form(f);
    ACE_Message_Block mb(bytes.size());
    mb.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_THROW(packed.demarshal(&mb), std::underflow_error);
    EXPECT_EQ(packed.class_name(), "other");
    EXPECT_EQ(packed.path(), "data/in.sample");
    EXPECT_NE(packed.data(), nullptr) << "payload untouched before its own fields";
}

TEST(PackedFileForm, ReservedWordIsKeptAndPathReplaced)
{
    Form f;
    f.reserved = 7;
    ORV_Packed_Object read = read_file(file_form(f));
    read.set_path("/where/it/was/read.sample");
    EXPECT_EQ(read.path(), "/where/it/was/read.sample");
    const Bytes again = file_bytes(read, false);
    f.path = "/where/it/was/read.sample";
    EXPECT_EQ(to_hex(again), to_hex(file_form(f)));
}

// --- unpack ------------------------------------------------------------------------

TEST(Unpack, FailuresLeaveTheObjectUnchanged)
{
    const Sample s = make_sample();
    const Form plain = form_of(s, false);
    const Form compressed = form_of(s, true);
    auto change = [](Form f, auto how) {
        how(f);
        return file_form(f);
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    };
    const Case cases[] = {
        {"another class", change(plain, [](Form& f) { f.names = {"axle"}; }),
         "void ORV_Object::unpack(const ORV_Packed_Object&)"},
        {"inflates to more than the size", change(compressed, [](Form& f) { f.size -= 1; }),
         unpack_text + "Z_BUF_ERROR"},
        {"inflates to less than the size", change(compressed, [](Form& f) { f.size += 5; }), unpack_text},
        {"size no stream can inflate to", change(compressed, [](Form& f) { f.size = 0xFFFFFFFC; }), unpack_text},
        {"damaged compressed bytes", change(compressed, [](Form& f) { f.payload[0] ^= 0xFF; }),
         unpack_text + "Z_DATA_ERROR"},
        {"compressed bytes cut short",
         change(compressed, [](Form& f) { f.payload.resize(f.payload.size() / 2); f.compressed_size = unsigned(f.payload.size()); }),
         unpack_text + "Z_DATA_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Packed_Object packed = read_file(c.bytes);
        Sample target;
        target.set_timestamp(at(5, 6));
        target.set_path("target");
        target.label = "untouched";
        Allocation_Limit limit(64 << 20);
        try {
            target.unpack(packed, false);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.text);
        }
        EXPECT_TRUE(same_time(target.timestamp(), at(5, 6)));
        EXPECT_EQ(target.path(), "target");
        EXPECT_EQ(target.label, "untouched");
        EXPECT_TRUE(target.strings().empty());
    }
}

// The packed-object constructors and the factory fill a new object while its
// payload inflates; whatever the payload, they end as unpacking the whole payload
// first does: the same fields, or the same error.
TEST(Unpack, NewObjectsEndAsUnpackingTheWholePayloadDoes)
{
    Sample big = make_sample();
    std::uint32_t state = 99;
    big.samples.clear();
    for (int i = 0; i < 30000; ++i) {
        state = state * 1664525u + 1013904223u;
        big.samples.push_back(float(state >> 20) * 0.25f);
    }
    const Form compressed = form_of(big, true);
    ASSERT_GT(compressed.payload.size(), 3u * 16384) << "damage past the first windows";
    auto change = [&](auto how) {
        Form f = compressed;
        how(f);
        return file_form(f);
    };
    auto cut = [](size_t keep) {
        return [keep](Form& f) {
            f.payload.resize(keep);
            f.compressed_size = unsigned(keep);
        };
    };
    auto flip = [](size_t at) { return [at](Form& f) { f.payload.at(at) ^= 0x55; }; };
    const size_t n = compressed.payload.size();
    // A plain payload followed by more bytes than a window holds, which the object
    // never reads, compressed.
    auto with_tail = [](Bytes plain) {
        plain.resize(plain.size() + 20000, 0);
        Form f;
        f.size = unsigned(plain.size());
        f.payload = deflate(plain);
        f.compressed_size = unsigned(f.payload.size());
        return file_form(f);
    };
    ORV_Output_CDR failing;
    marshal(failing, at(77, 88));
    marshal(failing, std::string("label"));
    marshal(failing, 0xFFFFFFF0u); // sample count the payload cannot hold
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"whole", change([](Form&) {})},
        {"declared larger than it inflates to", change([](Form& f) { f.size += 5; })},
        {"declared far larger than it inflates to", change([](Form& f) { f.size *= 3; })},
        {"declared smaller than it inflates to", change([](Form& f) { f.size -= 1; })},
        {"cut in the first window", change(cut(1000))},
        {"cut at a window's end", change(cut(16384))},
        {"cut in the middle", change(cut(n / 2))},
        {"cut before the check value", change(cut(n - 4))},
        {"damaged in the middle", change(flip(n / 2))},
        {"check value damaged", change(flip(n - 1))},
        {"another class", change([](Form& f) { f.names = {"axle"}; })},
        {"holding more than the object reads", with_tail(payload_of(ORV_Packed_Object(big, false)))},
        {"the object's reader failing before more bytes", with_tail(cdr_bytes(failing))},
    };
    auto outcome = [](const ORV_Packed_Object& packed, bool whole_first) -> std::string {
        Sample s;
        try {
            if (whole_first)
                s.unpack(packed, false);
            else
                s.unpack_new(packed);
        } catch (const std::runtime_error& e) {
            return std::string("runtime_error: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("exception: ") + e.what();
        }
        ORV_Packed_Object again(s, false);
        return "read " + std::to_string(s.samples.size()) + " samples: " +
               to_hex(Bytes(again.data(), again.data() + std::min<size_t>(again.size(), 64)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ORV_Packed_Object packed = read_file(c.bytes);
        Allocation_Limit limit(3 * size_t(packed.size()) + (1 << 20));
        EXPECT_EQ(outcome(packed, false), outcome(packed, true));
    }
    const ORV_Packed_Object whole = read_file(cases[0].bytes);
    Sample s;
    s.unpack_new(whole);
    EXPECT_TRUE(same_time(s.timestamp(), big.timestamp()));
    EXPECT_EQ(s.label, big.label);
    EXPECT_EQ(s.samples, big.samples);
    EXPECT_EQ(s.table, big.table);
    EXPECT_EQ(s.strings(), whole.strings());
}

TEST(Unpack, ForceAcceptsAnotherClassName)
{
    const Sample s = make_sample();
    const ORV_Packed_Object packed(s, true);
    Own_Time other;
    other.unpack(packed, true);
    EXPECT_EQ(other.samples, s.samples);
    EXPECT_EQ(other.strings(), s.strings());
}

TEST(Unpack, RestoresTheTimeTheObjectReportedAtPacking)
{
    Own_Time source;
    source.set_timestamp(at(100, 0));
    source.own_time = at(1273671928, 500);
    Own_Time back;
    back.unpack(ORV_Packed_Object(source, false), false);
    Timestamp field = back.Sample::timestamp();
    EXPECT_TRUE(same_time(field, at(1273671928, 500)));
}

TEST(Unpack, FailingDemarshalLeavesTimeAndPathReplacedButNotTheStrings)
{
    ORV_Output_CDR cdr;
    marshal(cdr, at(77, 88));
    marshal(cdr, std::string("label"));
    marshal(cdr, 0xFFFFFFF0u); // sample count the payload cannot hold
    Form f;
    f.payload = cdr_bytes(cdr);
    f.size = unsigned(f.payload.size());
    f.path = "from/file";
    const ORV_Packed_Object packed = read_file(file_form(f));

    Sample target;
    target.set_strings({"mine"});
    Allocation_Limit limit(1 << 20);
    EXPECT_THROW(target.unpack(packed, false), std::underflow_error);
    EXPECT_TRUE(same_time(target.timestamp(), at(77, 88)));
    EXPECT_EQ(target.path(), "from/file");
    EXPECT_EQ(target.strings(), std::vector<std::string>{"mine"});
}

TEST(Unpack, PayloadShorterThanATimeStampFailsInTheClassReader)
{
    Form f;
    f.payload = {1, 2, 3};
    f.size = 3;
    const ORV_Packed_Object packed = read_file(file_form(f));
    Sample target;
    EXPECT_THROW(target.unpack(packed, false), std::underflow_error);
}

// --- the packed object in memory -----------------------------------------------------

TEST(PackedObject, DefaultAndCopies)
{
    const ORV_Packed_Object empty;
    EXPECT_EQ(empty.class_name(), "");
    EXPECT_EQ(empty.version(), 0u);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.compressed_size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    const ORV_Packed_Object empty_copy(empty);
    EXPECT_EQ(empty_copy.data(), nullptr);

    const ORV_Packed_Object compressed(make_sample(), true);
    ORV_Packed_Object copy(compressed);
    EXPECT_NE(copy.data(), compressed.data());
    EXPECT_EQ(payload_of(copy), payload_of(compressed));
    EXPECT_EQ(copy.compressed_size(), compressed.compressed_size());

    ORV_Packed_Object assigned;
    assigned = compressed;
    EXPECT_EQ(file_bytes(assigned, false), file_bytes(compressed, false));
    const char* before = assigned.data();
    assigned = *&assigned;
    EXPECT_EQ(assigned.data(), before);
    EXPECT_EQ(file_bytes(assigned, false), file_bytes(compressed, false));
    assigned = empty;
    EXPECT_EQ(assigned.data(), nullptr);
    EXPECT_EQ(assigned.size(), 0u);
}

TEST(PackedObject, CompressBufGivesTheCallerAZlibCopy)
{
    const ORV_Packed_Object plain(make_sample(), false);
    char* out = nullptr;
    const std::uint32_t n = plain.compress_buf(out);
    std::unique_ptr<char[]> owned(out);
    ASSERT_NE(out, nullptr);
    Bytes inflated(plain.size());
    uLongf len = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &len, reinterpret_cast<Bytef*>(out), n), Z_OK);
    EXPECT_EQ(inflated, payload_of(plain));

    // A payload that is compressed already cannot be compressed again; the
    // caller's pointer stays as it was.
    const ORV_Packed_Object compressed(make_sample(), true);
    char* untouched = out;
    EXPECT_THROW(compressed.compress_buf(untouched), std::runtime_error);
    EXPECT_EQ(untouched, out);
}

TEST(PackedObject, NestedFormRoundTripsInsideContainers)
{
    Sample s = make_sample();
    s.set_strings({});
    const ORV_Packed_Object compressed(s, true);
    ORV_Packed_Object plain(s, false);
    plain.set_path("p");

    ORV_Output_CDR cdr;
    marshal(cdr, true); // misalign what follows
    marshal(cdr, std::make_pair(std::string("k"), std::vector<ORV_Packed_Object>{compressed, plain}));
    const Bytes bytes = cdr_bytes(cdr);

    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool b = false;
    std::pair<std::string, std::vector<ORV_Packed_Object>> back;
    demarshal(in, b);
    demarshal(in, back, 25);
    ASSERT_TRUE(in.good_bit());
    EXPECT_EQ(in.length(), 0u);
    ASSERT_EQ(back.second.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ORV_Packed_Object& original = i == 0 ? compressed : plain;
        const ORV_Packed_Object& read = back.second[i];
        EXPECT_TRUE(read.strings().empty());
        EXPECT_EQ(read.path(), original.path());
        EXPECT_EQ(read.compressed_size(), original.compressed_size());
        EXPECT_EQ(read.size(), original.size());
        EXPECT_EQ(payload_of(read), payload_of(original));
        EXPECT_EQ(to_hex(file_bytes(read, false)), to_hex(file_bytes(original, false)));
    }
}

TEST(PackedObject, NestedReaderRefusesAPayloadBeyondTheStream)
{
    ORV_Output_CDR cdr;
    marshal(cdr, std::string("sample"));
    marshal(cdr, 25u);
    marshal(cdr, std::string("f"));
    marshal(cdr, std::string(""));
    marshal(cdr, 0u);
    marshal(cdr, 0xFFFFFFFCu);
    const Bytes bytes = cdr_bytes(cdr);
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ORV_Packed_Object read(make_sample(), false);
    Allocation_Limit limit(1 << 20);
    EXPECT_NO_THROW(read.demarshal(in, 25));
    EXPECT_FALSE(in.good_bit());
    EXPECT_EQ(read.data(), nullptr);
    EXPECT_EQ(read.size(), 0u);
    EXPECT_EQ(read.strings(), make_sample().strings()) << "the nested form leaves the list alone";
}

} // namespace
