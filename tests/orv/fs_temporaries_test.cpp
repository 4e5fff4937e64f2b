// The store's temporary files: which files a write removes, and when.
//
// A writer is held in the middle of its write by this program's renameat, which, in a
// child process that asks for it, reports and then waits before the rename that would put
// the written file in place: the writer's temporary is then written, flushed and still
// its writer's.
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"

#include "child_process.h"
#include "sample_objects.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// In a held writer: the pipe to report on and the one to wait on before renaming.
int report_fd = -1;
int resume_fd = -1;

} // namespace

extern "C" int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    if (report_fd >= 0) {
        const char byte = 'r';
        (void)::write(report_fd, &byte, 1);
        char go = 0;
        (void)::read(resume_fd, &go, 1);
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, 0));
}

namespace {

std::set<std::string> entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The longest file name of the file systems the tests run on.
constexpr size_t longest_name = 255;

// The temporaries of the store for a file `name` in the directory: "." + name +
// ".orv-temp-" + 16 digits, with the name cut where the whole would be too long.
std::set<std::string> temporaries(const std::string& dir, const std::string& name)
{
    const std::string marker = ".orv-temp-";
    const size_t added = 1 + marker.size() + 16;
    std::set<std::string> found;
    for (const std::string& entry : entries(dir)) {
        if (entry.size() <= added || entry[0] != '.' ||
            entry.compare(entry.size() - 16 - marker.size(), marker.size(), marker) != 0)
            continue;
        const std::string part = entry.substr(1, entry.size() - added);
        if (part == name || (name.size() + added > longest_name && name.compare(0, part.size(), part) == 0))
            found.insert(entry);
    }
    return found;
}

// A child process writing `lines` to `path` through the store, held before its rename
// until it is let go or killed.
class Held_Writer {
public:
    Held_Writer(const std::string& path, const std::vector<std::string>& lines)
    {
        int report[2];
        int resume[2];
        if (::pipe(report) != 0 || ::pipe(resume) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(resume[1]);
            report_fd = report[1];
            resume_fd = resume[0];
            try {
                ORV_FS(true).write_lines(path, lines);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(resume[0]);
        resume_ = resume[1];
        char byte = 0;
        held_ = pid_ > 0 && ::read(report[0], &byte, 1) == 1;
        ::close(report[0]);
    }
    Held_Writer(const Held_Writer&) = delete;
    Held_Writer& operator=(const Held_Writer&) = delete;
    ~Held_Writer()
    {
        if (pid_ > 0)
            kill();
        if (resume_ >= 0)
            ::close(resume_);
    }

    // Whether the writer reached its rename.
    bool held() const { return held_; }

    // Lets the writer rename its file; true when its write then succeeded.
    bool finish()
    {
        const char go = 'g';
        if (::write(resume_, &go, 1) != 1)
            return false;
        return wait() == 0;
    }

    void kill()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    int wait()
    {
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int resume_ = -1;
    bool held_ = false;
};

// A killed writer's temporary for `name` in `dir`: its name.
std::string killed_writers_temporary(const std::string& dir, const std::string& name)
{
    const std::set<std::string> before = temporaries(dir, name);
    Held_Writer writer(dir + "/" + name, {"lost"});
    if (!writer.held())
        return {};
    writer.kill();
    for (const std::string& temp : temporaries(dir, name))
        if (before.count(temp) == 0)
            return temp;
    return {};
}

// Exit code of a child that could not enter a new PID namespace.
constexpr int no_namespace = 77;

// Runs `write` in a process of a new PID namespace: 0 when it succeeded, no_namespace
// when the namespace could not be made, another number when it failed.
int in_new_pid_namespace(const std::function<void()>& write)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            ::_exit(no_namespace);
        // The first process forked after unshare is the namespace's first process.
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::getpid() != 1)
                ::_exit(no_namespace);
            try {
                write();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        if (inner < 0 || ::waitpid(inner, &status, 0) != inner)
            ::_exit(2);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FsTemporaries, FilesOfUsersThatLookLikeTemporariesSurviveEveryKindOfWrite)
{
    // A process that has ended: its id named a writer of the form of earlier versions.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::set<std::string> users = {
        "notes.tmp-2024-05",
        "report.tmp-99999-1",
        "x.txt.tmp-" + std::to_string(child) + "-3",
        ".x.txt.orv-temp-0123",               // too few digits
        ".x.txt.orv-temp-0123456789ABCDEF",   // not lowercase
        ".x.txt.orv-temp-0123456789abcdef.1", // more after them
        ".orv-temp-0123456789abcdef",         // no file name
    };
    const ORV_FS fs(true);
    const struct {
        const char* what;
        std::function<void(const std::string&)> write;
        const char* made;
    } writes[] = {
        {"replace", [&](const std::string& dir) { fs.write_lines(dir + "/w.txt", {"x"}); }, "w.txt"},
        {"append", [&](const std::string& dir) { fs.append_line(dir + "/w.txt", "y"); }, "w.txt"},
        {"object", [&](const std::string& dir) { fs.write_object(dir + "/o.sample", orv_test::Sample(), false); },
         "o.sample"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        // Each write is the first in its folder, which is the one that looks for stale
        // temporaries.
        Temp_Dir tmp;
        for (const std::string& name : users)
            put_file(tmp / name, "mine");
        w.write(tmp.path());
        std::set<std::string> expected = users;
        expected.insert(w.made);
        EXPECT_EQ(entries(tmp.path()), expected);
        for (const std::string& name : users)
            EXPECT_EQ(file_bytes(tmp / name), "mine");
    }
}

TEST(FsTemporaries, AKilledWritersTemporaryIsRemovedByTheFirstWriteIntoItsFolder)
{
    Temp_Dir tmp;
    const std::string temp = killed_writers_temporary(tmp.path(), "w.txt");
    ASSERT_FALSE(temp.empty()) << "the killed writer left its temporary";
    EXPECT_EQ(file_bytes(tmp / temp), "lost\n");
    ORV_FS(true).write_lines(tmp / "other.txt", {"x"});
    EXPECT_EQ(entries(tmp.path()), std::set<std::string>{"other.txt"});
}

TEST(FsTemporaries, AFolderIsLookedThroughOnlyAtTheFirstWriteIntoIt)
{
    Temp_Dir tmp;
    const ORV_FS fs(true);
    fs.write_lines(tmp / "a.txt", {"1"});
    // Written after that first write: stale, and left by the writes that follow.
    const std::string temp = killed_writers_temporary(tmp.path(), "w.txt");
    ASSERT_FALSE(temp.empty());
    fs.write_lines(tmp / "a.txt", {"2"});
    fs.append_line(tmp / "a.txt", "3");
    fs.write_lines(tmp / "b.txt", {"4"});
    EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{"a.txt", "b.txt", temp}));
    EXPECT_EQ(file_bytes(tmp / "a.txt"), "2\n3\n");
}

TEST(FsTemporaries, AWriterInAnotherPidNamespaceLeavesALiveWritersTemporaryAlone)
{
    Temp_Dir tmp;
    Held_Writer live(tmp / "live.txt", {"new data"});
    ASSERT_TRUE(live.held());
    const std::set<std::string> live_temp = temporaries(tmp.path(), "live.txt");
    ASSERT_EQ(live_temp.size(), 1u);
    const std::string dead_temp = killed_writers_temporary(tmp.path(), "dead.txt");
    ASSERT_FALSE(dead_temp.empty());

    // There, the live writer's process number names no process.
    const int outcome = in_new_pid_namespace([&] { ORV_FS(true).write_lines(tmp / "other.txt", {"x"}); });
    if (outcome == no_namespace) {
        ASSERT_TRUE(live.finish());
        GTEST_SKIP() << "no new PID namespace may be made here";
    }
    ASSERT_EQ(outcome, 0);
    EXPECT_EQ(temporaries(tmp.path(), "live.txt"), live_temp) << "the live writer's temporary is kept";
    EXPECT_TRUE(temporaries(tmp.path(), "dead.txt").empty()) << "the ended writer's temporary is removed";
    EXPECT_TRUE(live.finish()) << "the live writer's write succeeds";
    EXPECT_EQ(file_bytes(tmp / "live.txt"), "new data\n");
    EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{"live.txt", "other.txt"}));
}

// Every name the file system takes can be written, replaced and appended to, in both
// modes: a temporary for a name near the limit is made under a name cut to fit.
TEST(FsTemporaries, NamesUpToTheFileSystemsLimitAreWritten)
{
    Temp_Dir tmp;
    ORV_FS::set_roots("", tmp.path(), "site");
    const std::string accent = "\xc3\xa9"; // one character of two bytes
    std::string accents;
    for (int i = 0; i < 125; ++i)
        accents += accent;
    const std::vector<std::string> names = {
        std::string(224, 'a') + ".kvd",       // 228: the temporary's full form just fits
        std::string(225, 'b') + ".kvd",       // 229
        std::string(236, 'c') + ".kvd",       // 240
        std::string(251, 'd') + ".kvd",       // 255
        "x" + accents + ".kvd",               // 255, cut inside no character
    };
    for (const bool plain : {true, false}) {
        const ORV_FS store(plain);
        const std::string dir = plain ? tmp / "plain" : tmp / "site/in";
        for (const std::string& name : names) {
            SCOPED_TRACE(std::to_string(name.size()) + (plain ? " plain" : " store"));
            const std::string path = plain ? dir + "/" + name : "in/" + name;
            store.write_lines(path, {"first"});
            store.write_lines(path, {"second"});
            store.append_line(path, "third");
            EXPECT_EQ(store.read_lines(path, false), (std::vector<std::string>{"second", "third"}));
            const std::string object = path.substr(0, path.size() - 4) + ".sam";
            store.write_object(object, orv_test::Sample(), false);
            store.write_object(object, orv_test::Sample(), false);
            EXPECT_NO_THROW(store.read_object(object));
        }
        std::set<std::string> expected;
        for (const std::string& name : names) {
            expected.insert(name);
            expected.insert(name.substr(0, name.size() - 4) + ".sam");
        }
        EXPECT_EQ(entries(dir), expected) << "no temporary is left";
    }
    ORV_FS::set_roots("", "", "");
}

// A name longer than the directory takes is refused before anything is written, in both
// modes and for lines and objects alike: under a file size limit far below the payload
// the write fails for the name, not for the size, and nothing is left in the folder.
TEST(FsTemporaries, NamesLongerThanTheFileSystemTakesAreRefusedBeforeTheirPayload)
{
    Temp_Dir tmp;
    ORV_FS::set_roots("", tmp.path(), "site");
    const std::vector<std::string> lines(64, std::string(1024, 'x'));
    orv_test::Sample object;
    std::uint32_t bits = 12345;
    for (int i = 0; i < 16384; ++i) {
        bits = bits * 1664525u + 1013904223u;
        object.samples.push_back(static_cast<float>(bits >> 8));
    }
    for (const bool plain : {true, false}) {
        const ORV_FS store(plain);
        const std::string dir = plain ? tmp / "plain" : tmp / "site/in";
        for (const size_t length : {longest_name + 1, size_t{400}}) {
            SCOPED_TRACE(std::to_string(length) + (plain ? " plain" : " store"));
            const std::string stem(length - 4, 'e');
            const std::string path = (plain ? dir + "/" : std::string("in/")) + stem;
            const std::string outcome = orv_test::in_child([&] {
                ::signal(SIGXFSZ, SIG_DFL);
                const rlimit small{4096, 4096};
                if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                    return std::string("no limit");
                std::string text;
                try {
                    store.write_lines(path + ".kvd", lines);
                } catch (const file_error& e) {
                    text += e.what();
                }
                text += "\n";
                try {
                    store.write_object(path + ".sam", object, false);
                } catch (const file_error& e) {
                    text += e.what();
                }
                return text;
            });
            EXPECT_EQ(outcome, "ORV_FS::my_write_lines(), cannot write '" + dir + "/" + stem +
                                   ".kvd': 36 (File name too long)\n"
                                   "ORV_FS::write_packed_object(), cannot write '" + dir + "/" + stem +
                                   ".sam': 36 (File name too long)");
            EXPECT_TRUE(entries(tmp.path()).empty()) << "nothing is left behind, not even the folder";
        }
    }
    ORV_FS::set_roots("", "", "");
}

// A name longer than its directory takes is refused before any folder is made for it and
// before its text is built or its object packed. Into folders not yet made (plain mode
// new/deeper; store mode fresh/deeper, also under a store root not made yet), writing
// lines, appending a line and writing an object fail as they do in a folder that exists,
// and leave no folder behind. Under an address-space limit far below the 64 MiB of text
// and of object, the refusal is the name's, not the memory's.
TEST(FsTemporaries, ALongNameIntoFoldersNotYetMadeLeavesNoFolder)
{
    Temp_Dir tmp;
    fs::create_directories(tmp / "there");
    fs::create_directories(tmp / "data/site/there");
    const std::string stem(longest_name + 1 - 4, 'n');
    const struct {
        bool plain;
        std::string data_root; // store mode
        std::string folder;
    } cases[] = {
        {true, "", "there"},
        {true, "", "new/deeper"},
        {false, tmp / "data", "there"},
        {false, tmp / "data", "fresh/deeper"},
        {false, tmp / "absent", "fresh/deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.plain ? "plain " : "store " + c.data_root + " ") + c.folder);
        ORV_FS::set_roots("", c.data_root, "site");
        const ORV_FS store(c.plain);
        const std::string dir = c.plain ? tmp / c.folder : c.data_root + "/site/" + c.folder;
        const std::string path = (c.plain ? dir : c.folder) + "/" + stem;
        const std::string outcome = orv_test::in_child([&] {
            const std::vector<std::string> lines(64, std::string(size_t{1} << 20, 'x'));
            orv_test::Sample object;
            object.samples.assign(size_t{16} << 20, 1.5f);
            if (!orv_test::limit_memory(16ull << 20))
                return std::string("no limit");
            std::string text;
            for (const std::function<void()>& write : std::vector<std::function<void()>>{
                     [&] { store.write_lines(path + ".txt", lines); },
                     [&] { store.append_line(path + ".txt", lines[0]); },
                     [&] { store.write_object(path + ".sam", object, false); },
                 }) {
                try {
                    write();
                    text += "written\n";
                } catch (const std::exception& e) {
                    text += e.what() + std::string("\n");
                }
            }
            return text;
        });
        const std::string file = dir + "/" + stem;
        EXPECT_EQ(outcome, "ORV_FS::my_write_lines(), cannot write '" + file + ".txt': 36 (File name too long)\n"
                           "ORV_FS::my_write_lines(), cannot open '" + file + ".txt' for output: 36 (File name too long)\n"
                           "ORV_FS::write_packed_object(), cannot write '" + file + ".sam': 36 (File name too long)\n");
    }
    EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{"data", "there"})) << "no folder is made";
    EXPECT_EQ(entries(tmp / "data/site"), std::set<std::string>{"there"}) << "no folder is made";
    EXPECT_TRUE(entries(tmp / "there").empty());
    EXPECT_TRUE(entries(tmp / "data/site/there").empty());
    ORV_FS::set_roots("", "", "");
}

// The temporary of a name cut to fit is its writer's as any other: kept while its writer
// lives, removed by the first write into its folder once its writer has ended.
TEST(FsTemporaries, ALongNamesTemporaryIsKeptWhileItsWriterLives)
{
    Temp_Dir tmp;
    std::string accents;
    for (int i = 0; i < 125; ++i)
        accents += "\xc3\xa9";
    const std::string live_name = "x" + accents + ".kvd";
    const std::string dead_name = std::string(251, 'd') + ".txt";
    Held_Writer live(tmp / live_name, {"new data"});
    ASSERT_TRUE(live.held());
    const std::set<std::string> live_temp = temporaries(tmp.path(), live_name);
    ASSERT_EQ(live_temp.size(), 1u);
    const std::string& temp = *live_temp.begin();
    EXPECT_LE(temp.size(), longest_name);
    // Cut before a whole character: what follows the cut starts one.
    const size_t kept = temp.size() - 27;
    EXPECT_NE(static_cast<unsigned char>(live_name[kept]) & 0xC0, 0x80);
    const std::string dead_temp = killed_writers_temporary(tmp.path(), dead_name);
    ASSERT_FALSE(dead_temp.empty());
    EXPECT_EQ(dead_temp.size(), longest_name);

    ORV_FS(true).write_lines(tmp / "other.txt", {"x"});
    EXPECT_EQ(temporaries(tmp.path(), live_name), live_temp) << "the live writer's temporary is kept";
    EXPECT_TRUE(temporaries(tmp.path(), dead_name).empty()) << "the ended writer's temporary is removed";
    EXPECT_TRUE(live.finish());
    EXPECT_EQ(file_bytes(tmp / live_name), "new data\n");
    EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{live_name, "other.txt"}));
}

} // namespace
