#include "orv/orv_fs.h"

#include "child_process.h"
#include "error_text.h"
#include "sample_objects.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using orv_test::error_text;

namespace {

class FsStoreFiles : public ::testing::Test {
protected:
    void TearDown() override { ORV_FS::set_roots("", "", ""); }
    Temp_Dir tmp;
};

} // namespace

TEST(FsLines, LinesAreWrittenWithNewlinesAndReadBack)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const Lines lines{"a", "", "b", "  blanks kept  "};
    fs.write_lines(tmp / "x.txt", lines);
    EXPECT_EQ(file_bytes(tmp / "x.txt"), "a\n\nb\n  blanks kept  \n");
    EXPECT_EQ(fs.read_lines(tmp / "x.txt", false), lines);
    EXPECT_EQ(entry_count(tmp.path()), 1u) << "no temporary file stays behind";
}

TEST(FsLines, ReaderDropsLineEnds)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"x\r\r\ny\r\nz", {"x", "y", "z"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"", {}},
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
    };
    for (const auto& c : cases) {
        put_file(tmp / "in.txt", c.bytes);
        EXPECT_EQ(fs.read_lines(tmp / "in.txt", false), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(FsLines, UnreadableFilesGiveTheReadersText)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    const std::string text = "std::vector<std::string> ORV_FS::read_lines(const std::string&) const";
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_lines(tmp / "missing.txt", false); }), text);
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_lines(tmp.path(), false); }),
              "'" + tmp.path() + "' is not a regular file");
    EXPECT_THROW(fs.read_lines(tmp / "missing.txt", false), file_error);
}

TEST(FsLines, NoLinesMakeNoFile)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs.write_lines(tmp / "new/x.txt", {});
    EXPECT_FALSE(fs::exists(tmp / "new"));
    put_file(tmp / "old.txt", "keep\n");
    fs.write_lines(tmp / "old.txt", {});
    EXPECT_EQ(file_bytes(tmp / "old.txt"), "keep\n");
}

TEST(FsLines, OverwriteReplacesAndAppendAdds)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs.append_line(tmp / "a/b/log.txt", "first");
    fs.append_line(tmp / "a/b/log.txt", "second");
    EXPECT_EQ(file_bytes(tmp / "a/b/log.txt"), "first\nsecond\n");
    fs.write_lines(tmp / "a/b/log.txt", {"third"});
    EXPECT_EQ(file_bytes(tmp / "a/b/log.txt"), "third\n");
}

TEST(FsLines, ReplacedFileKeepsItsPermissions)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    put_file(tmp / "p.txt", "old\n");
    ::chmod((tmp / "p.txt").c_str(), 0640);
    fs.write_lines(tmp / "p.txt", {"new"});
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "p.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

namespace {

// The outcome of a write made in a child process under a file size limit of 4096 bytes,
// with the signal of that limit at its default disposition (ending the process), as a
// program that never heard of it has it: "ended by signal N", or the error's text.
std::string write_under_file_size_limit(const std::function<void()>& write)
{
    return orv_test::in_child([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return std::string("no limit");
        return error_text<file_error>(write);
    });
}

} // namespace

TEST(FsLines, AWriteOverTheFileSizeLimitFailsAndLeavesTheOldFileWhole)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    orv_test::Sample big; // stays larger than the limit when compressed
    uint32_t noise = 1;
    for (int i = 0; i < 20000; ++i) {
        noise = noise * 1664525u + 1013904223u;
        big.samples.push_back(static_cast<float>(noise >> 8) / 65536.0f);
    }
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
        std::string error;
    } cases[] = {
        {"lines.txt", [&](const std::string& path) { fs.write_lines(path, Lines(1000, std::string(100, 'x'))); },
         "ORV_FS::my_write_lines(), cannot write '"},
        {"log.txt", [&](const std::string& path) { fs.append_line(path, std::string(100000, 'x')); },
         "ORV_FS::my_write_lines(), cannot write '"},
        {"object.sample", [&](const std::string& path) { fs.write_object(path, big, false); },
         "ORV_FS::write_packed_object(), cannot write '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = tmp / c.name;
        put_file(target, "old contents\n");
        EXPECT_EQ(write_under_file_size_limit([&] { c.write(target); }), c.error + target + "': 27 (File too large)");
        EXPECT_EQ(file_bytes(target), "old contents\n");
    }
    EXPECT_EQ(entry_count(tmp.path()), 3u) << "no temporary file is left";
}

TEST(FsLines, DirectoryThatCannotBeMadeIsReported)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    put_file(tmp / "file", "");
    const std::string path = tmp / "file/sub/x.txt";
    EXPECT_EQ(error_text<std::exception>([&] { fs.write_lines(path, {"x"}); }),
              "ORV_FS::my_write_lines() cannot check/create directory '" + tmp / "file/sub" + "'");
}

TEST(FsLines, CheckDirCreatesMissingDirectories)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs::create_directory(tmp / "a");
    EXPECT_EQ(fs.check_dir(tmp / "a/b/c.txt", false), "");
    EXPECT_FALSE(fs::exists(tmp / "a/b"));
    EXPECT_EQ(fs.check_dir(tmp / "a/b/c.txt", true), tmp / "a/b/c.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "a/b"));
    EXPECT_EQ(fs.check_dir(tmp / "x//y/z.txt", true), tmp / "x//y/z.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
    EXPECT_EQ(fs.check_dir("plain.txt", false), "plain.txt") << "the current directory exists";
}

TEST(FsLines, CheckDirCreatesRelativeDirectoriesWhereTheyAre)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs::create_directory(tmp / "work");
    const Working_Dir cwd(tmp / "work");
    EXPECT_EQ(fs.check_dir("rel/x/y.txt", true), "rel/x/y.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "work/rel/x"));
    EXPECT_EQ(fs.check_dir("../log/a.txt", true), "../log/a.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "log"));
    EXPECT_EQ(fs.check_dir("./dot/a.txt", true), "./dot/a.txt");
    EXPECT_TRUE(fs::is_directory(tmp / "work/dot"));
}

TEST_F(FsStoreFiles, StoreModeTranslatesTheFileName)
{
    ORV_FS::set_roots("", tmp.path(), "site");
    const ORV_FS fs(false);
    fs.write_lines("2010-05-12-13-45-30-123.kvd", {"one"});
    fs.write_lines("2010-05-12-22-00-00-000.kvd", {"two"});
    EXPECT_EQ(file_bytes(tmp / "site/2010-05-12.kvd"), "two\n") << "one day file, overwritten";
    fs.append_line("sub/2010-05-12-13-45-30-123.log", "x");
    EXPECT_EQ(file_bytes(tmp / "site/sub/2010-05-12-hh-mm-ss/2010-05-12-13-mm-ss/2010-05-12-13-45-30-123.log"), "x\n");
    EXPECT_EQ(fs.read_lines("sub/2010-05-12-13-45-30-123.log", false), Lines{"x"});
    EXPECT_THROW(fs.write_lines("../outside.txt", {"x"}), file_error);
    EXPECT_FALSE(fs::exists(tmp / "outside.txt"));
}

// An append onto a FIFO, with or without a reader, or onto a device, is refused at once
// with the file's name, in both modes: the open does not wait for a reader, and no byte
// reaches one. Replacing such a name still puts a file in its place.
TEST_F(FsStoreFiles, AppendsOntoWhatIsNoRegularFileAreRefusedWithoutWaiting)
{
    ORV_FS::set_roots("", tmp.path(), "site");
    fs::create_directories(tmp / "site");
    const struct {
        const char* what;
        bool plain;
        bool reader;
    } cases[] = {
        {"plain", true, false},
        {"plain, read", true, true},
        {"store", false, false},
        {"store, read", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.plain ? "plain" : "store") + (c.reader ? "-read" : "") + ".kvd";
        const std::string file = tmp / ("site/" + name);
        const ORV_FS store(c.plain);
        const std::string path = c.plain ? file : name;
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const std::string outcome = orv_test::in_child([&] {
            ::alarm(10);
            const int in = c.reader ? ::open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            std::string text = error_text<file_error>([&] { store.append_line(path, "x"); });
            char byte = 0;
            if (in >= 0 && ::read(in, &byte, 1) > 0)
                text += " (a byte reached the reader)";
            return text;
        });
        // A store path without a folder is stored under "/<name>".
        const std::string opened = c.plain ? file : store.full_path("/" + name);
        EXPECT_EQ(outcome, "ORV_FS::my_write_lines(), cannot open '" + opened + "' for output: not a regular file");
        EXPECT_TRUE(fs::is_fifo(file));
        store.write_lines(path, {"replaced"});
        EXPECT_EQ(file_bytes(file), "replaced\n");
    }
    const std::string null = tmp / "null.kvd";
    ASSERT_EQ(::symlink("/dev/null", null.c_str()), 0);
    EXPECT_EQ(error_text<file_error>([&] { ORV_FS(true).append_line(null, "x"); }),
              "ORV_FS::my_write_lines(), cannot open '" + null + "' for output: not a regular file");
}

namespace {

// A process holding a read lease on a file: it gives the lease up `hold` after the kernel
// tells it that a writer wants the file. Its report says whether it saw that break.
class Lease_Holder {
public:
    Lease_Holder(const std::string& file, std::chrono::milliseconds hold)
    {
        int ready[2];
        int report[2];
        if (::pipe(ready) != 0 || ::pipe(report) != 0)
            return;
        // The break is waited for, not handled: SIGIO stays blocked in the holder.
        sigset_t io;
        ::sigemptyset(&io);
        ::sigaddset(&io, SIGIO);
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &io, &old);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            ::alarm(20);
            const int fd = ::open(file.c_str(), O_RDONLY);
            const char leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
            (void)::write(ready[1], &leased, 1);
            const timespec wait{10, 0};
            const bool broken = leased == 'y' && ::sigtimedwait(&io, nullptr, &wait) == SIGIO;
            if (broken)
                std::this_thread::sleep_for(hold);
            const char seen = broken ? 'b' : '-';
            (void)::write(report[1], &seen, 1);
            if (fd >= 0)
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
            ::_exit(0);
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::close(ready[1]);
        ::close(report[1]);
        report_ = report[0];
        char leased = 0;
        leased_ = pid_ > 0 && ::read(ready[0], &leased, 1) == 1 && leased == 'y';
        ::close(ready[0]);
    }
    Lease_Holder(const Lease_Holder&) = delete;
    Lease_Holder& operator=(const Lease_Holder&) = delete;
    ~Lease_Holder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0)
            ::close(report_);
    }

    bool leased() const { return leased_; }

    // Whether the holder was told of a break before it gave the lease up.
    bool saw_break()
    {
        char seen = 0;
        return ::read(report_, &seen, 1) == 1 && seen == 'b';
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    bool leased_ = false;
};

} // namespace

// An append onto a regular file that another process holds a read lease on waits, as any
// writer does, until the holder gives the lease up, then appends, in both modes.
TEST_F(FsStoreFiles, AnAppendOntoALeasedFileWaitsForTheLease)
{
    ORV_FS::set_roots("", tmp.path(), "site");
    fs::create_directories(tmp / "site");
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "store");
        const std::string name = plain ? "plain.kvd" : "store.kvd";
        const std::string file = tmp / ("site/" + name);
        const ORV_FS store(plain);
        const std::string path = plain ? file : name;
        store.write_lines(path, {"old"});
        Lease_Holder holder(file, std::chrono::milliseconds(200));
        if (!holder.leased())
            GTEST_SKIP() << "the file system here takes no leases";
        const std::string outcome = orv_test::in_child([&] {
            ::alarm(10);
            return error_text<file_error>([&] { store.append_line(path, "new"); });
        });
        EXPECT_EQ(outcome, "(nothing thrown)");
        EXPECT_TRUE(holder.saw_break());
        EXPECT_EQ(file_bytes(file), "old\nnew\n");
    }
}

TEST_F(FsStoreFiles, SystemRootReads)
{
    const ORV_FS fs(false);
    const std::string text = "std::vector<std::string> ORV_FS::read_lines(const std::string&, const bool&) const";
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_lines("a.conf", true); }), text);
    ORV_FS::set_roots(tmp.path(), "", "");
    put_file(tmp / "a.conf", "[s]\n");
    EXPECT_EQ(fs.read_lines("a.conf", true), Lines{"[s]"});
    EXPECT_EQ(fs.read_lines("/a.conf", true), Lines{"[s]"});
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_lines("", true); }), text);
    EXPECT_EQ(error_text<std::exception>([&] { fs.read_lines("../a.conf", true); }), text);
}

TEST_F(FsStoreFiles, StoreModeWithoutRootsFailsEveryFileAccess)
{
    const ORV_FS fs(false);
    EXPECT_THROW(fs.write_lines("a.txt", {"x"}), file_error);
    EXPECT_THROW(fs.append_line("a.txt", "x"), file_error);
    EXPECT_THROW(fs.read_lines("a.txt", false), file_error);
    EXPECT_THROW(fs.check_dir("a.txt", true), file_error);
}
