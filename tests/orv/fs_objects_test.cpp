#include "orv/orv_fs.h"

#include "allocation_limit.h"
#include "orv/orv_conf.h"
#include "orv/orv_packed_object.h"
#include "error_text.h"
#include "sample_objects.h"
#include "special_files.h"
#include "temp_dir.h"
#include "utils/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using orv_test::Allocation_Limit;
using orv_test::error_text;

namespace {

// Stands in for the per-vehicle records: an object stored as its text lines.
class Records : public ORV_Object {
public:
    std::string class_name() const override { return "kvd"; }
    unsigned version() const override { return 25; }
    void marshal(ACE_OutputCDR&) const override {}
    void demarshal(ACE_InputCDR&, const unsigned&) override {}
    std::vector<std::string> object_lines() const override { return lines; }
    Lines lines;
};

// An object of the class the store never writes.
class Never_Written : public orv_test::Bare {
public:
    std::string class_name() const override { return "sop"; }
};

orv_test::Sample sample()
{
    orv_test::Sample s;
    s.label = "channel";
    s.samples = {1.5f, -2.0f, 3.25f};
    s.table = {{1, 0.5f}, {7, 2.0f}};
    s.set_timestamp(Timestamp(1273671930, 123000));
    return s;
}

void expect_same_sample(const ORV_Packed_Object& packed)
{
    orv_test::Sample back;
    back.unpack(packed, false);
    const orv_test::Sample expected = sample();
    EXPECT_EQ(back.label, expected.label);
    EXPECT_EQ(back.samples, expected.samples);
    EXPECT_EQ(back.table, expected.table);
    EXPECT_EQ(back.timestamp().time_value(), expected.timestamp().time_value());
}

// A sample whose compressed payload is several times the largest single allocation
// that reading it needs (a long table of noisy entries, held in small nodes), with a
// list of strings after the payload.
orv_test::Sample big_sample()
{
    orv_test::Sample s;
    s.label = "big";
    std::uint32_t state = 7;
    for (unsigned i = 0; i < 100000; ++i) {
        state = state * 1664525u + 1013904223u;
        s.table[state] = float(state >> 9);
    }
    s.set_strings({"first", std::string(300, 's')});
    s.set_timestamp(Timestamp(1273671930, 123000));
    return s;
}

void expect_same_big_sample(const orv_test::Sample& back, const orv_test::Sample& expected)
{
    EXPECT_EQ(back.label, expected.label);
    EXPECT_TRUE(back.table == expected.table);
    EXPECT_EQ(back.strings(), expected.strings());
    EXPECT_EQ(back.timestamp().time_value(), expected.timestamp().time_value());
}

class FsStoreObjects : public ::testing::Test {
protected:
    void SetUp() override { ORV_FS::set_roots("", tmp / "data", "site"); }
    void TearDown() override { ORV_FS::set_roots("", "", ""); }
    std::string in_site(const std::string& name) const { return tmp / ("data/site/" + name); }
    Temp_Dir tmp;
};

} // namespace

TEST(FsObjects, PackedObjectsReadBackCompressedAndPlain)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs.write_object(tmp / "a.sample", sample(), false);
    const ORV_Packed_Object compressed = fs.read_object(tmp / "a.sample");
    EXPECT_EQ(compressed.class_name(), "sample");
    EXPECT_NE(compressed.compressed_size(), 0u) << "objects are stored compressed";
    EXPECT_EQ(compressed.path(), tmp / "a.sample");
    expect_same_sample(compressed);

    fs.write_packed_object(tmp / "b.sample", ORV_Packed_Object(sample(), false), false, false);
    const ORV_Packed_Object plain = fs.read_object(tmp / "b.sample");
    EXPECT_EQ(plain.compressed_size(), 0u);
    expect_same_sample(plain);

    // Overwriting goes through a temporary file that does not stay behind.
    fs.write_object(tmp / "a.sample", sample(), false);
    EXPECT_EQ(entry_count(tmp.path()), 2u);
}

TEST(FsObjects, KindOfAFileIsTheTextAfterItsLastDot)
{
    Temp_Dir tmp;
    const Working_Dir cwd(tmp.path());
    const ORV_FS fs(true);
    fs::create_directories("C:/data");
    put_file("C:/data/a.conf", "[global]\r\nnacq_mode=true\r\n");
    const ORV_Packed_Object text = fs.read_object("C:\\data\\a.conf");
    EXPECT_EQ(text.class_name(), "conf");
    EXPECT_EQ(text.path(), "C:/data/a.conf");
    EXPECT_EQ(text.compressed_size(), 0u);
    ORV_Conf conf;
    conf.unpack(text, false);
    EXPECT_EQ(conf.getString("global", "nacq_mode"), "true");
    EXPECT_EQ(conf.path(), "C:/data/a.conf");

    // No dot, or a dot only in a directory name: packed-object files.
    fs.write_object("noext", sample(), false);
    expect_same_sample(fs.read_object("noext"));
    fs.write_object("C:/d.conf/x", sample(), false);
    expect_same_sample(fs.read_object("C:/d.conf/x"));
}

TEST(FsObjects, EmptyAndDamagedFiles)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    put_file(tmp / "empty.event", "");
    EXPECT_EQ(fs.read_packed_object(tmp / "empty.event"), nullptr);
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_object(tmp / "empty.event"); }), tmp / "empty.event");
    EXPECT_THROW(fs.read_object(tmp / "empty.event"), std::underflow_error);

    put_file(tmp / "short.event", "0123456789");
    EXPECT_THROW(fs.read_object(tmp / "short.event"), std::underflow_error);
    put_file(tmp / "junk.event", std::string(64, '\xff'));
    EXPECT_THROW(fs.read_object(tmp / "junk.event"), std::underflow_error);

    EXPECT_EQ(error_text<std::exception>([&] { fs.read_object(tmp / "missing.event"); }),
              "ORV_FS::read_packed_object(): cannot read file '" + tmp / "missing.event" + "'");
    EXPECT_THROW(fs.read_object(tmp / "missing.event"), file_error);
    EXPECT_THROW(fs.read_object(tmp.path()), file_error) << "a directory is no object file";
}

// The whole of any file comes back in one block, whatever it holds: the reader of
// binary files does not judge what it reads. An empty file gives no block.
TEST(FsObjects, ReadPackedObjectReturnsAnyFileWhole)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const std::string cases[] = {
        std::string("\0\0\0\6sample", 11) + std::string(20, '\xff'),
        "[global]\r\nnacq_mode=true\r\nsamples=1843200\r\nrate=5120\r\n",
        "",
    };
    ASSERT_EQ(cases[0].size(), 31u);
    ASSERT_EQ(cases[1].size(), 54u);
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        put_file(tmp / "file.bin", bytes);
        const Message_Block_Ptr block = fs.read_packed_object(tmp / "file.bin");
        if (bytes.empty()) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->cont(), nullptr);
        EXPECT_EQ(std::string(block->rd_ptr(), block->length()), bytes);
    }
}

// A file larger than the machine's memory is refused with its size, before anything is
// read or allocated for it.
TEST(FsObjects, ReadPackedObjectRefusesAFileNoMemoryCouldHold)
{
    Temp_Dir tmp;
    const std::uint64_t memory =
        static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::string path = tmp / "huge.bin";
    orv_test::sparse_file(path, "x", static_cast<off_t>(memory + 1));
    std::string text;
    {
        const Allocation_Limit limit(1 << 20);
        text = error_text<file_error>([&] { ORV_FS(true).read_packed_object(path); });
    }
    EXPECT_EQ(text, "ORV_FS::read_packed_object(): cannot read file '" + path + "': its " +
                        std::to_string(memory + 1) + " bytes are more than the " + std::to_string(memory) +
                        " bytes of memory this machine has");
}

TEST(FsObjects, RecordsAreWrittenAsLines)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    Records records;
    records.lines = {"VEH\t1", "VEH\t2"};
    fs.write_object(tmp / "x.kvd", records, true);
    EXPECT_EQ(file_bytes(tmp / "x.kvd"), "VEH\t1\nVEH\t2\n");
}

TEST(FsObjects, ConfigurationsAreWrittenAsLinesWithoutBackupInPlainMode)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    ORV_Conf conf;
    conf.set("s", "k", "v=w");
    fs.write_object(tmp / "c.conf", conf, true);
    EXPECT_EQ(file_bytes(tmp / "c.conf"), "[s]\nk=v=w\n\n");
    EXPECT_FALSE(fs::exists(tmp / "usr"));
    ORV_Conf back;
    back.unpack(fs.read_object(tmp / "c.conf"), false);
    EXPECT_EQ(back.getString("s", "k"), "v=w");
}

TEST(FsObjects, NeverWrittenClassIsRefused)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const std::string text = "ORV_FS::write_packed_object(), illegal write of ORV_SOp";
    EXPECT_EQ(error_text<std::exception>([&] { fs.write_object(tmp / "x.sop", Never_Written(), false); }), text);
    EXPECT_EQ(error_text<std::exception>([&] {
                  fs.write_packed_object(tmp / "x.sop", ORV_Packed_Object(Never_Written(), false), false, true);
              }),
              text);
    EXPECT_FALSE(fs::exists(tmp / "x.sop"));
}

TEST(FsObjects, DirectoryOfAnObjectFileThatCannotBeMade)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    put_file(tmp / "file", "");
    EXPECT_EQ(error_text<std::exception>([&] { fs.write_object(tmp / "file/sub/a.sample", sample(), false); }),
              "ORV_FS::write_packed_object() cannot check/create directory '" + tmp / "file/sub" + "'");
}

TEST_F(FsStoreObjects, BlocksArePlacedByTheTranslationRules)
{
    const ORV_FS fs(false);
    fs.write_object("2010-05-12-13-45-30-123.acqdata", sample(), false);
    const std::string placed =
        "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-ss/2010-05-12-13-45-30-123.acqdata";
    EXPECT_TRUE(fs::is_regular_file(in_site(placed)));
    expect_same_sample(fs.read_object("2010-05-12-13-45-30-123.acqdata"));

    // A file of that name lying flat in the site is found when the placed one is missing.
    fs::rename(in_site(placed), in_site("2010-05-12-13-45-30-123.acqdata"));
    expect_same_sample(fs.read_object("2010-05-12-13-45-30-123.acqdata"));

    EXPECT_EQ(error_text<std::exception>([&] { fs.read_object("2010-05-12-13-45-31-000.acqdata"); }),
              "ORV_FS::read_packed_object(): cannot read file '/2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/"
              "2010-05-12-13-45-ss/2010-05-12-13-45-31-000.acqdata'");
    EXPECT_THROW(fs.read_object("../escape.acqdata"), file_error);
    EXPECT_THROW(fs.write_object("../escape.acqdata", sample(), false), file_error);
    EXPECT_FALSE(fs::exists(tmp / "data/escape.acqdata"));
}

TEST_F(FsStoreObjects, RecordsLandInTheirDayFile)
{
    const ORV_FS fs(false);
    Records records;
    records.lines = {"a"};
    fs.write_object("2010-05-12-13-45-30-123.kvd", records, false);
    records.lines = {"b"};
    fs.write_object("2010-05-12-18-00-00-000.kvd", records, false);
    EXPECT_EQ(file_bytes(in_site("2010-05-12.kvd")), "b\n");
}

TEST_F(FsStoreObjects, ConfigurationBackupsAreOwnerOnly)
{
    const ORV_FS fs(false);
    ORV_Conf conf;
    conf.set("s", "k", "1");
    fs.write_object("conf/orvel.conf", conf, true);
    conf.set("s", "k", "2");
    fs.write_object("conf/orvel.conf", conf, true);
    EXPECT_EQ(file_bytes(in_site("conf/orvel.conf")), "[s]\nk=2\n\n");

    // One backup per write: the first of a file that did not exist yet is empty.
    std::vector<std::string> backups;
    for (const auto& e : fs::directory_iterator(in_site("usr/backup/conf")))
        backups.push_back(e.path().string());
    std::sort(backups.begin(), backups.end());
    ASSERT_GE(backups.size(), 1u);
    for (const std::string& b : backups) {
        EXPECT_TRUE(Convert::regex_match(fs::path(b).filename().string(),
                                         R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}-orvel\.conf$)"))
            << b;
        struct stat st {};
        ASSERT_EQ(::stat(b.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << b;
    }
    if (backups.size() == 2) {
        EXPECT_EQ(file_bytes(backups[0]), "");
        EXPECT_EQ(file_bytes(backups[1]), "[s]\nk=1\n\n");
    } else {
        // Both writes fell into one millisecond: the later copy holds the first version.
        EXPECT_EQ(file_bytes(backups[0]), "[s]\nk=1\n\n");
    }

    fs.write_object("conf/nobackup.conf", conf, false);
    EXPECT_EQ(entry_count(in_site("usr/backup/conf")), backups.size()) << "no backup without the flag";
}

// A FIFO at a configuration's place holds up neither its backup nor the write, which
// puts the configuration in its place.
TEST_F(FsStoreObjects, AConfigurationBackupDoesNotWaitForAFifo)
{
    fs::create_directories(in_site("conf"));
    const std::string fifo = in_site("conf/orvel.conf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ORV_Conf conf;
    conf.set("s", "k", "1");
    const bool returned =
        orv_test::returns_without_blocking([&] { ORV_FS(false).write_object("conf/orvel.conf", conf, true); }, fifo);
    EXPECT_TRUE(returned) << "blocked in the open of the backup's source";
    EXPECT_EQ(file_bytes(fifo), "[s]\nk=1\n\n");
}

// A compressed payload stays in its file and is inflated from there a piece at a time,
// in both modes of the store: reading and unpacking it never makes room for the whole
// of it. Copies share the file; the whole payload, when it is asked for, is the file's.
TEST_F(FsStoreObjects, ACompressedPayloadIsInflatedFromItsFileInPieces)
{
    const orv_test::Sample big = big_sample();
    const size_t most = 256 << 10;
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "plain path" : "store path");
        const ORV_FS fs(absolute);
        const std::string path = absolute ? tmp / "big.sample" : "big.sample";
        fs.write_object(path, big, false);

        std::optional<ORV_Packed_Object> copy;
        orv_test::Sample back;
        {
            const Allocation_Limit limit(most);
            const ORV_Packed_Object packed = fs.read_object(path);
            ASSERT_GT(packed.compressed_size(), 2 * most);
            EXPECT_EQ(packed.strings(), big.strings());
            copy.emplace(packed);
            back.unpack_new(packed);
        }
        expect_same_big_sample(back, big);

        orv_test::Sample again;
        again.unpack(*copy, false);
        expect_same_big_sample(again, big);
        const Message_Block_Ptr block = fs.read_packed_object(path);
        const ORV_Packed_Object whole(block.get());
        ASSERT_EQ(whole.compressed_size(), copy->compressed_size());
        EXPECT_EQ(std::memcmp(whole.data(), copy->data(), whole.compressed_size()), 0);
    }
}

// A file cut short after it was opened: unpacking fails as for data cut short, and
// asking for the whole payload as a failed read of the file; nothing crashes.
TEST(FsObjects, AFileCutShortAfterItWasReadIsAnError)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const std::string path = tmp / "big.sample";
    for (const bool to_nothing : {true, false}) {
        SCOPED_TRACE(to_nothing ? "cut to nothing" : "cut in half");
        fs.write_object(path, big_sample(), false);
        const ORV_Packed_Object packed = fs.read_object(path);
        fs::resize_file(path, to_nothing ? 0 : fs::file_size(path) / 2);
        orv_test::Sample back;
        EXPECT_EQ(error_text<std::exception>([&] { back.unpack_new(packed); }),
                  "void ORV_Packed_Object::unpack(const ORV_Packed_Object&)Z_DATA_ERROR");
        EXPECT_EQ(error_text<file_error>([&] { (void)packed.data(); }),
                  "ORV_FS::read_packed_object(): cannot read file '" + path + "'");
    }
}

// Fields before the payload that run past the bytes the reader takes first (a path
// longer than those) are read with the rest of the file, a compressed payload with them.
TEST(FsObjects, FieldsLongerThanTheFileHeadAreReadWithTheWholeFile)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    ORV_Packed_Object packed(sample(), false);
    packed.set_path(std::string(ORV_Packed_Object::file_head_bytes + 100, 'p'));
    fs.write_packed_object(tmp / "long.sample", packed, false, true);
    const ORV_Packed_Object back = fs.read_object(tmp / "long.sample");
    EXPECT_NE(back.compressed_size(), 0u);
    expect_same_sample(back);
}
