#include "orv/orv_fs.h"

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_messages.h"

#include "platform/version.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Store-mode tests set the class-wide roots; every test leaves them empty again.
class FsStorePaths : public ::testing::Test {
protected:
    void TearDown() override { ORV_FS::set_roots("", "", ""); }
};

std::string what_of_full_path(const ORV_FS& fs, const std::string& path)
{
    return orv_test::error_text<file_error>([&] { fs.full_path(path); });
}

} // namespace

TEST(FsPaths, PlainModeOnlyTurnsBackslashes)
{
    const ORV_FS fs(true);
    EXPECT_EQ(fs.full_path("C:\\data\\x.event"), "C:/data/x.event");
    EXPECT_EQ(fs.full_path(""), "");
    EXPECT_EQ(fs.full_path("../x/y.event"), "../x/y.event");
}

TEST_F(FsStorePaths, StoreModeJoinsDataRootSiteAndPath)
{
    ORV_FS::set_roots("/sys", "/d", "s");
    const ORV_FS fs(false);
    const struct {
        const char* path;
        const char* full;
    } cases[] = {
        {"a.txt", "/d/s/a.txt"},
        {"/a.txt", "/d/s/a.txt"},
        {"sub/a.txt", "/d/s/sub/a.txt"},
        {"sub\\a.txt", "/d/s/sub/a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs.full_path(c.path), c.full) << c.path;
}

TEST_F(FsStorePaths, StoreModeWithoutRootsNamesTheEmptyValues)
{
    const ORV_FS fs(false);
    EXPECT_EQ(what_of_full_path(fs, "a.txt"),
              "std::string ORV_FS::full_path(const std::string&) const: data_root = '', site = '', path = 'a.txt'");
    ORV_FS::set_roots("", "/d", "s");
    EXPECT_EQ(what_of_full_path(fs, ""),
              "std::string ORV_FS::full_path(const std::string&) const: data_root = '/d', site = 's', path = ''");
}

TEST_F(FsStorePaths, StoreModeRefusesPathsClimbingOutOfTheStore)
{
    ORV_FS::set_roots("", "/d", "s");
    const ORV_FS fs(false);
    for (const char* path : {"../x.txt", "a/../../x.txt", "a/..", "..\\..\\etc\\passwd", "/.."})
        EXPECT_THROW(fs.full_path(path), file_error) << path;
    // Names that merely contain dots stay inside.
    EXPECT_EQ(fs.full_path("a..b/..c"), "/d/s/a..b/..c");
}

TEST(FsPaths, TranslationOfTimeStampedNames)
{
    const ORV_FS fs(true);
    const struct {
        const char* name;
        bool zip;
        const char* result;
    } cases[] = {
        {"2010-05-12-13-45-30-123.acqdata", false,
         "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-ss/2010-05-12-13-45-30-123.acqdata"},
        {"2010-05-12-13-45-30-123.acqdata", true,
         "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-ss/2010-05-12-13-45-ss.zip"},
        {"2010-05-12-13-45-30-123.kvd", false, "2010-05-12.kvd"},
        // The first rule matches but has no zip layout: the third one answers.
        {"2010-05-12-13-45-30-123.kvd", true, "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-mm-ss.zip"},
        {"2010-05-12-13-45-30-123.event", false,
         "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-30-123.event"},
        {"offset.conf", false, "offset.conf"},
        {"offset.conf", true, ""},
        // The pattern is anchored only at its start; E is the text after the last '.'.
        {"2010-05-12-13-45-30-123.kvd.old", false, "2010-05-12.old"},
        // No milliseconds: not the block rule, but the general one.
        {"2010-05-12-13-45-30.acqdata", false, "2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-30.acqdata"},
        {"2010-05-12-13-45-30", false, "2010-05-12-13-45-30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs.translate_filename(c.name, c.zip), c.result) << c.name << (c.zip ? " (zip)" : "");
    EXPECT_EQ(fs.translate_filename("2010-05-12-13-45-30-123.kvd"), "2010-05-12.kvd");
}

TEST(FsPaths, TranslatePathFindsTheFlatPlace)
{
    const ORV_FS fs(true);
    EXPECT_EQ(fs.translate_path("data/site/2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-ss/"
                                "2010-05-12-13-45-30-123.acqdata"),
              "data/site/2010-05-12-13-45-30-123.acqdata");
    EXPECT_EQ(fs.translate_path("data/site/2010-05-12-13-45-30-123.acqdata"),
              "data/site/2010-05-12-13-45-30-123.acqdata");
    EXPECT_EQ(fs.translate_path("data/site/offset.conf"), "data/site/offset.conf");
}

TEST(FsPaths, RuleTexts)
{
    const ORV_Filename_Translation_Rule three("re,plain,zip");
    EXPECT_EQ(three.regex, "re");
    EXPECT_EQ(three.plain_layout, "plain");
    EXPECT_EQ(three.zip_layout, "zip");
    const ORV_Filename_Translation_Rule merged("re,,plain");
    EXPECT_EQ(merged.plain_layout, "plain");
    EXPECT_EQ(merged.zip_layout, "");
    EXPECT_EQ(ORV_Filename_Translation_Rule("a,b,c,d").zip_layout, "");
    EXPECT_THROW(ORV_Filename_Translation_Rule("only"), std::out_of_range);
}

TEST(FsPaths, ManyStoresShareTheThreeDefaultRules)
{
    for (int i = 0; i < 10; ++i)
        ORV_FS fs(i % 2 == 0);
    EXPECT_EQ(ORV_FS::rules().size(), 3u);
}

TEST(FsPaths, NamesAndVersionOfTheRunningProgram)
{
    const std::string self = ORV_FS::program_path();
    EXPECT_EQ(self.substr(self.rfind('/') + 1), "test_orv");
    EXPECT_EQ(ORV_FS::file_version(self.c_str()), platform::program_version());
    EXPECT_EQ(ORV_FS::file_version("/nonexistent/p.exe"), "5.25.65-DEVEL");
    EXPECT_EQ(ORV_FS::file_version(nullptr), "5.25.65-DEVEL");
}

TEST(FsPaths, ListingEntryStreamForm)
{
    const Filename_Stat_Pair entry("ab", {-1, 7});
    ORV_Output_CDR out;
    ASSERT_TRUE(marshal(out, entry));
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());
    EXPECT_EQ(bytes, std::string("\x02\0\0\0ab\0\0\xff\xff\xff\xff\x07\0\0\0", 16));

    ORV_Input_CDR in(bytes.data(), bytes.size());
    Filename_Stat_Pair back;
    ASSERT_TRUE(demarshal(in, back, 25));
    EXPECT_EQ(back, entry);

    ORV_Input_CDR shortened(bytes.data(), 12);
    Filename_Stat_Pair untouched("x", {1, 2});
    EXPECT_FALSE(demarshal(shortened, untouched, 25));
    EXPECT_EQ(untouched, Filename_Stat_Pair("x", {1, 2}));
}

TEST(FsPaths, ListingMessagesCarryTheStoresEntries)
{
    // The messages' listings hold the store's entries, written in the entry's own form.
    ORV_MSG_FS_Zipfile_Contents message;
    message.zipfile = "z";
    message.files = {Filename_Stat_Pair("ab", {-1, 7}), Filename_Stat_Pair("c", {2, 0})};
    ORV_Output_CDR out;
    message.marshal(out);
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());
    EXPECT_EQ(bytes, std::string("\x01\0\0\0z\0\0\0\x02\0\0\0"
                                 "\x02\0\0\0ab\0\0\xff\xff\xff\xff\x07\0\0\0"
                                 "\x01\0\0\0c\0\0\0\x02\0\0\0\0\0\0\0",
                                 44));

    ORV_MSG_FS_Dir_Contents back;
    ORV_Input_CDR in(bytes.data(), bytes.size());
    ::demarshal(in, back.dir, 25);
    ::demarshal(in, back.files, 25);
    EXPECT_EQ(back.files, message.files);
}

TEST_F(FsStorePaths, ASiteThatLeavesTheDataRootIsRefused)
{
    ORV_FS::set_roots("/sys", "/data", "site");
    for (const std::string site : {"..", "../..", "a/../../b", "..\\x", "a/.."}) {
        EXPECT_EQ(orv_test::error_text<file_error>([&] { ORV_FS::set_roots("/sys", "/data", site); }),
                  "void ORV_FS::set_roots(const std::string&, const std::string&, const std::string&): "
                  "site leaves the data root: '" +
                      site + "'");
        EXPECT_EQ(ORV_FS::site(), "site") << "the roots stay as they were";
    }
    for (const std::string site : {"a/b", "/a", "..a", "a.."}) {
        ORV_FS::set_roots("/sys", "/data", site);
        EXPECT_EQ(ORV_FS(false).full_path("x.txt"), "/data/" + site + "/x.txt");
    }
}
