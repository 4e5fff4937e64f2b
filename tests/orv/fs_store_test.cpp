#include "orv/orv_fs.h"

#include "orv/orv_packed_object.h"

#include "error_text.h"
#include "sample_objects.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using orv_test::error_text;

namespace {

const std::string leaves_the_store = "std::string ORV_FS::full_path(const std::string&) const: path leaves the store: '";

// Names in a directory.
std::set<std::string> entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A store at data/site with links in it, and a folder outside it with a secret:
//   site/up      -> ../../outside          (relative, climbing out)
//   site/abs     -> <tmp>/outside          (absolute)
//   site/key.txt -> <tmp>/outside/secret.txt
//   site/inner   -> sub                    (stays inside)
class FsStoreLinks : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        orv_fs_detail::resolve_in_kernel(GetParam());
        fs::create_directories(tmp / "data/site/sub");
        fs::create_directories(tmp / "outside");
        put_file(tmp / "outside/secret.txt", "secret\n");
        put_file(tmp / "outside/x.sample", "not a packed object");
        put_file(tmp / "data/site/sub/a.txt", "a\n");
        fs::create_directory_symlink("../../outside", tmp / "data/site/up");
        fs::create_directory_symlink(tmp / "outside", tmp / "data/site/abs");
        fs::create_symlink(tmp / "outside/secret.txt", tmp / "data/site/key.txt");
        fs::create_directory_symlink("sub", tmp / "data/site/inner");
        ORV_FS::set_roots("", tmp / "data", "site");
    }
    void TearDown() override
    {
        ORV_FS::set_roots("", "", "");
        orv_fs_detail::resolve_in_kernel(true);
    }

    Temp_Dir tmp;
};

TEST_P(FsStoreLinks, LinksOutOfTheStoreAreRefusedForReadingAndWriting)
{
    const ORV_FS store(false);
    orv_test::Sample object;
    object.label = "x";
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"read through a relative link", [&] { store.read_lines("up/secret.txt", false); }},
        {"read through an absolute link", [&] { store.read_lines("abs/secret.txt", false); }},
        {"read a linked file", [&] { store.read_lines("key.txt", false); }},
        {"read an object", [&] { store.read_object("up/x.sample"); }},
        {"write", [&] { store.write_lines("up/new.txt", {"x"}); }},
        {"write through an absolute link", [&] { store.write_lines("abs/new.txt", {"x"}); }},
        {"append", [&] { store.append_line("abs/log.txt", "x"); }},
        {"write below a missing directory", [&] { store.write_lines("up/deeper/new.txt", {"x"}); }},
        {"write an object", [&] { store.write_object("up/y.sample", object, false); }},
        {"check a directory", [&] { store.check_dir("up/made/z.txt", true); }},
    };
    for (const auto& c : cases) {
        const std::string what = error_text<file_error>(c.call);
        EXPECT_EQ(what.rfind(leaves_the_store, 0), 0u) << c.what << ": " << what;
    }
    EXPECT_EQ(entries(tmp / "outside"), (std::set<std::string>{"secret.txt", "x.sample"}));
    EXPECT_EQ(file_bytes(tmp / "outside/secret.txt"), "secret\n");
}

TEST_P(FsStoreLinks, LinksInsideTheStoreAreFollowed)
{
    const ORV_FS store(false);
    EXPECT_EQ(store.read_lines("inner/a.txt", false), Lines{"a"});
    store.write_lines("inner/b.txt", {"b"});
    EXPECT_EQ(file_bytes(tmp / "data/site/sub/b.txt"), "b\n");
    store.append_line("inner/b.txt", "c");
    EXPECT_EQ(file_bytes(tmp / "data/site/sub/b.txt"), "b\nc\n");
    EXPECT_EQ(store.check_dir("inner/new/c.txt", true), "inner/new/c.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "data/site/sub/new"));

    // Writing a name that is a link replaces the link, never the file outside.
    store.write_lines("key.txt", {"mine"});
    EXPECT_FALSE(fs::is_symlink(tmp / "data/site/key.txt"));
    EXPECT_EQ(file_bytes(tmp / "data/site/key.txt"), "mine\n");
    EXPECT_EQ(file_bytes(tmp / "outside/secret.txt"), "secret\n");
}

INSTANTIATE_TEST_SUITE_P(KernelAndCheck, FsStoreLinks, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "ResolvedPathCheck"; });

TEST(FsReplace, AFileNobodyMayWriteIsNotReplaced)
{
    // The mode decides, for the superuser as for anyone: a file without write
    // permission keeps its contents and gets the failed write's error.
    Temp_Dir tmp;
    const ORV_FS fs(true);
    orv_test::Sample object;
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
        std::string error;
    } cases[] = {
        {"lines.txt", [&](const std::string& path) { fs.write_lines(path, {"new"}); },
         "ORV_FS::my_write_lines(), cannot write '"},
        {"log.txt", [&](const std::string& path) { fs.append_line(path, "new"); },
         "ORV_FS::my_write_lines(), cannot open '"},
        {"object.sample", [&](const std::string& path) { fs.write_object(path, object, false); },
         "ORV_FS::write_packed_object(), cannot write '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp / c.name;
        put_file(path, "old\n");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::string tail = c.error.find("cannot open") != std::string::npos ? "' for output: " : "': ";
        EXPECT_EQ(error_text<file_error>([&] { c.write(path); }), c.error + path + tail + "13 (Permission denied)");
        EXPECT_EQ(file_bytes(path), "old\n");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        c.write(path);
        EXPECT_NE(file_bytes(path), "old\n");
    }
    EXPECT_EQ(entry_count(tmp.path()), 3u) << "no temporary file is left";
}

} // namespace
