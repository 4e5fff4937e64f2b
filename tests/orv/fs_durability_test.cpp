// What the store flushes to disk: everything a crash could otherwise lose.
//
// This program's fsync records the path of each descriptor it flushes (while a test asks
// it to) and then flushes it as the C library's would.
#include "orv/orv_fs.h"

#include "orv/orv_conf.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool recording = false;
std::vector<std::string> synced;

// The paths flushed while it lives, resolved (the temporary folder may lie behind a link).
class Synced_Paths {
public:
    Synced_Paths()
    {
        synced.clear();
        recording = true;
    }
    Synced_Paths(const Synced_Paths&) = delete;
    Synced_Paths& operator=(const Synced_Paths&) = delete;
    ~Synced_Paths() { recording = false; }

    // Whether `path` was flushed after everything in `before` was.
    bool flushed(const std::string& path, const std::vector<std::string>& before = {}) const
    {
        const std::string want = fs::canonical(path).string();
        size_t last = 0;
        for (const std::string& b : before) {
            const std::string first = fs::weakly_canonical(b).string();
            size_t at = 0;
            while (at < synced.size() && synced[at].rfind(first, 0) != 0)
                ++at;
            if (at == synced.size())
                return false;
            last = std::max(last, at + 1);
        }
        for (size_t i = last; i < synced.size(); ++i)
            if (synced[i] == want)
                return true;
        return false;
    }

    std::string list() const
    {
        std::string text;
        for (const std::string& s : synced)
            text += "\n  " + s;
        return text;
    }
};

} // namespace

extern "C" int fsync(int fd)
{
    if (recording) {
        char path[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        synced.emplace_back(path, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

class FsDurability : public ::testing::Test {
protected:
    void TearDown() override { ORV_FS::set_roots("", "", ""); }
    Temp_Dir tmp;
};

TEST_F(FsDurability, AnAppendedLineIsFlushedAndANewFileIntoItsFolder)
{
    const ORV_FS store(true);
    put_file(tmp / "old.log", "a\n");
    {
        const Synced_Paths paths;
        store.append_line(tmp / "old.log", "b");
        EXPECT_TRUE(paths.flushed(tmp / "old.log")) << paths.list();
    }
    {
        const Synced_Paths paths;
        store.append_line(tmp / "new.log", "a");
        EXPECT_TRUE(paths.flushed(tmp.path(), {tmp / "new.log"})) << paths.list();
    }
}

TEST_F(FsDurability, FoldersTheStoreMakesAreFlushedIntoTheirParents)
{
    // Plain mode and store mode make folders apart.
    ORV_FS::set_roots("", tmp / "data", "site");
    fs::create_directories(tmp / "data/site");
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "store");
        const std::string top = plain ? tmp / "plain" : tmp / "data/site";
        const ORV_FS store(plain);
        const std::string path = plain ? top + "/a/b/x.txt" : "a/b/x.txt";
        const Synced_Paths paths;
        store.write_lines(path, {"x"});
        if (plain) {
            EXPECT_TRUE(paths.flushed(tmp.path())) << paths.list();
        }
        EXPECT_TRUE(paths.flushed(top)) << paths.list();
        EXPECT_TRUE(paths.flushed(top + "/a")) << paths.list();
        EXPECT_TRUE(paths.flushed(top + "/a/b", {top + "/a/b/.x.txt.orv-temp-"})) << paths.list();
        EXPECT_EQ(file_bytes(top + "/a/b/x.txt"), "x\n");
    }
}

TEST_F(FsDurability, TheConfigurationBackupIsWrittenAsAReplacedFile)
{
    ORV_FS::set_roots("", tmp / "data", "site");
    fs::create_directories(tmp / "data/site/conf");
    put_file(tmp / "data/site/conf/orvel.conf", "[s]\nk=1\n");
    const ORV_FS store(false);
    ORV_Conf conf;
    conf.set("s", "k", "2");
    const Synced_Paths paths;
    store.write_object("conf/orvel.conf", conf, true);

    const std::string folder = tmp / "data/site/usr/backup/conf";
    ASSERT_EQ(entry_count(folder), 1u) << "the backup, and no temporary file";
    const std::string backup = fs::directory_iterator(folder)->path().string();
    EXPECT_EQ(file_bytes(backup), "[s]\nk=1\n");
    // Its bytes were flushed under a temporary name, then the name put in place.
    const std::string temporary = folder + "/." + fs::path(backup).filename().string() + ".orv-temp-";
    EXPECT_TRUE(paths.flushed(folder, {temporary})) << paths.list();
}

} // namespace
