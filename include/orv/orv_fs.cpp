#include "orv/orv_fs.h"
#include "orv/orv_object_factory.h"

#include "orv/orv_conf_keys.h"
#include "orv/orv_input_file.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"
#include "platform/version.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/timestamp.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <tuple>

namespace {

struct Store_Roots {
    std::string system_root;
    std::string data_root;
    std::string site;
};

Store_Roots& roots()
{
    static Store_Roots r;
    return r;
}

bool exists(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool has_parent_component(const std::string& path)
{
    ParseLine parts(path, "/", 0, true);
    for (const std::string& part : parts.tokens())
        if (part == "..")
            return true;
    return false;
}

// An open file descriptor, closed when it goes out of scope (unless closed and checked).
class File {
public:
    explicit File(int fd = -1) : fd_(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    void release() { fd_ = -1; }
    // Closes and reports errno, 0 on success.
    int close()
    {
        if (fd_ < 0)
            return 0;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all bytes; returns 0 or the errno of the failure.
int write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::atomic<bool> openat2_allowed{true};

// Opens files of one tree so that no path leaves it: a component "..", an absolute
// symbolic link or a relative one climbing out, anywhere in the path, makes the open
// fail with EXDEV. The kernel resolves the path beneath the root (openat2 with
// RESOLVE_BENEATH); where it cannot, the path is opened normally and the file actually
// opened must lie under the root's resolved path. An empty root opens paths as given.
class Beneath {
public:
    explicit Beneath(std::string root = std::string()) : root_(std::move(root)) {}

    bool confined() const { return !root_.empty(); }

    // Whether the path is the root or lies below it; any path when there is no root.
    bool holds(const std::string& path) const { return !confined() || !relative(path).empty(); }

    // path is the root followed by "/" and the path below it, or the root itself.
    // Returns the descriptor, or -1 with errno set.
    int open(const std::string& path, int flags, mode_t mode = 0) const
    {
        flags |= O_CLOEXEC;
        if (!confined())
            return ::open(path.c_str(), flags, mode);
        const std::string below = relative(path);
        if (below.empty()) {
            errno = EXDEV;
            return -1;
        }
        File root(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.is_open())
            return -1;
        if (openat2_allowed.load(std::memory_order_relaxed)) {
            open_how how{};
            how.flags = static_cast<uint64_t>(flags);
            how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
            const long fd = ::syscall(SYS_openat2, root.get(), below.c_str(), &how, sizeof how);
            if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
                return static_cast<int>(fd);
        }
        return open_and_check(root.get(), below, flags, mode);
    }

private:
    // The path below the root ("." for the root itself); "" for a path elsewhere.
    std::string relative(const std::string& path) const
    {
        if (path == root_)
            return ".";
        if (path.compare(0, root_.size(), root_) != 0 || path.size() <= root_.size() || path[root_.size()] != '/')
            return std::string();
        const size_t from = path.find_first_not_of('/', root_.size());
        return from == std::string::npos ? "." : path.substr(from);
    }

    int open_and_check(int root, const std::string& below, int flags, mode_t mode) const
    {
        // A file that may be made is made in its checked directory, at a name that is
        // no link, so that nothing is created outside before a check could refuse it.
        if (flags & O_CREAT) {
            const size_t slash = below.find_last_of('/');
            if (slash == std::string::npos)
                return ::openat(root, below.c_str(), flags | O_NOFOLLOW, mode);
            File dir(open_and_check(root, below.substr(0, slash), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
            if (!dir.is_open())
                return -1;
            return ::openat(dir.get(), below.c_str() + slash + 1, flags | O_NOFOLLOW, mode);
        }
        File file(::openat(root, below.c_str(), flags | O_NONBLOCK, mode));
        if (!file.is_open())
            return -1;
        char resolved_root[PATH_MAX];
        char opened[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(file.get());
        const ssize_t n = ::readlink(link.c_str(), opened, sizeof opened - 1);
        if (n <= 0 || !::realpath(root_.c_str(), resolved_root)) {
            errno = EXDEV;
            return -1;
        }
        const std::string at(opened, static_cast<size_t>(n));
        const std::string top(resolved_root);
        const bool inside = at == top || top == "/" || (at.compare(0, top.size(), top) == 0 && at[top.size()] == '/');
        if (!inside) {
            errno = EXDEV;
            return -1;
        }
        if (!(flags & O_NONBLOCK)) {
            const int fl = ::fcntl(file.get(), F_GETFL);
            if (fl >= 0)
                ::fcntl(file.get(), F_SETFL, fl & ~O_NONBLOCK);
        }
        const int fd = file.get();
        file.release();
        return fd;
    }

    std::string root_;
};

// A file nobody may write by its mode: unwritable for the superuser too, who would
// otherwise pass every check.
bool superuser_refused(const struct stat& st)
{
    return ::geteuid() == 0 && (st.st_mode & 0222) == 0;
}

// Whether the file may be written by this process, by its mode.
bool may_write(int dir, const std::string& name, const struct stat& st)
{
    if (::geteuid() == 0)
        return !superuser_refused(st);
    return ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Flushes a directory's entries to disk; returns 0 or errno. A file system that cannot
// flush directories (EINVAL) has nothing to flush.
int sync_dir(int dir)
{
    if (::fsync(dir) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

// Flushes the directory `dir` holds an entry made in it; true on success.
bool sync_dir_at(int parent)
{
    File dir(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.is_open() && sync_dir(dir.get()) == 0;
}

// The name of a temporary file written for a file "<name>": ".<name>.orv-temp-" and 16
// lowercase hexadecimal digits drawn at random. Where that is longer than the directory's
// longest name, the name is cut to fit (never inside a UTF-8 character, and never to
// nothing), so that every name the file system takes can be written. Its writer holds an
// exclusive lock (flock) on it from before anyone else can take it until it is renamed or
// removed, so that a temporary of this form whose lock can be taken belongs to a writer
// that has ended, in whatever process or PID namespace it ran.
const char* const temp_marker = ".orv-temp-";
constexpr size_t temp_digits = 16;

std::string temp_name(const std::string& name, size_t longest)
{
    const size_t added = 1 + std::strlen(temp_marker) + temp_digits;
    size_t kept = name.size();
    if (added + kept > longest) {
        kept = longest > added ? longest - added : 1;
        while (kept > 1 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
    }
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // Without the kernel's random bytes: the process, a counter and the time.
        static std::atomic<std::uint64_t> counter{0};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter++ << 20) ^
               static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30);
    }
    char digits[temp_digits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
    std::string temp;
    temp.reserve(added + kept);
    temp += '.';
    temp.append(name, 0, kept);
    temp += temp_marker;
    temp += digits;
    return temp;
}

// The longest name a directory takes; 0 when the file system does not tell.
size_t name_limit(int dir)
{
    const long longest = ::fpathconf(dir, _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : 0;
}

// ENAMETOOLONG when the directory `dir` could never take the name: the name is longer
// than that directory takes or, where the directory is still to be made, than the nearest
// directory above it that exists takes (the new one is made on that one's file system).
// Else 0, also when no such directory can be opened. Directories within the tree are
// opened as the tree opens them, those above its root as given.
int name_refusal(const Beneath& tree, const std::string& dir, const std::string& name)
{
    std::string at = dir;
    for (;;) {
        File found(tree.holds(at) ? tree.open(at, O_PATH | O_DIRECTORY)
                                  : ::open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (found.is_open()) {
            const size_t limit = name_limit(found.get());
            return limit > 0 && name.size() > limit ? ENAMETOOLONG : 0;
        }
        if (errno != ENOENT || at == "." || at == "/")
            return 0;
        const size_t slash = at.find_last_of('/');
        at = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
    }
}

// Whether a directory entry has the exact form of a temporary file of this store.
bool is_temp_name(const std::string& entry)
{
    const size_t marker = std::strlen(temp_marker);
    if (entry.size() < 2 + marker + temp_digits || entry[0] != '.')
        return false;
    const size_t at = entry.size() - temp_digits - marker;
    if (entry.compare(at, marker, temp_marker) != 0)
        return false;
    return entry.find_first_not_of("0123456789abcdef", at + marker) == std::string::npos;
}

// Whether `fd` is the file `name` in `dir` (the name may have been removed meanwhile).
bool is_entry(int dir, const std::string& name, int fd)
{
    struct stat at_name {};
    struct stat opened {};
    return ::fstatat(dir, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           at_name.st_dev == opened.st_dev && at_name.st_ino == opened.st_ino;
}

// Removes the temporary files in the directory whose writers have ended: those whose lock
// can be taken. The lock is held while the name is removed, so a writer that has just
// made its file, and waits for the lock, finds its name gone and starts again.
void remove_stale_temps(int dir)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing))
        if (is_temp_name(entry->d_name))
            candidates.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& entry : candidates) {
        File temp(::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!temp.is_open() && errno == EACCES)
            temp.reset(::openat(dir, entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!temp.is_open() || ::fstat(temp.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(temp.get(), LOCK_EX | LOCK_NB) == 0 && is_entry(dir, entry, temp.get()))
            ::unlinkat(dir, entry.c_str(), 0);
    }
}

// Sweeps each directory once in the life of the process, at its first write: the
// temporaries of writers that ended before are found then, and a write into a folder of
// many files costs no listing of it. A directory is known by its device, inode and time
// of birth, so that a new directory that gets the inode of a removed one is swept too.
void sweep_once(int dir)
{
    struct statx st {};
    if (::statx(dir, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return;
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    const Key key{st.stx_dev_major, st.stx_dev_minor, st.stx_ino, born ? st.stx_btime.tv_sec : 0,
                  born ? st.stx_btime.tv_nsec : 0};
    static std::mutex mutex;
    static std::set<Key> swept;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(key).second)
            return;
    }
    remove_stale_temps(dir);
}

// While it lives, a write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead
// of ending the process: SIGXFSZ is blocked on this thread, and a signal the writes raised
// is taken from the pending ones before the old mask returns.
class File_Size_Signal_Block {
public:
    File_Size_Signal_Block()
    {
        ::sigemptyset(&xfsz_);
        ::sigaddset(&xfsz_, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &xfsz_, &old_);
        was_pending_ = pending();
    }
    File_Size_Signal_Block(const File_Size_Signal_Block&) = delete;
    File_Size_Signal_Block& operator=(const File_Size_Signal_Block&) = delete;
    ~File_Size_Signal_Block()
    {
        if (!was_pending_ && pending()) {
            const timespec now{};
            ::sigtimedwait(&xfsz_, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    static bool pending()
    {
        sigset_t set;
        return ::sigpending(&set) == 0 && ::sigismember(&set, SIGXFSZ) == 1;
    }

    sigset_t xfsz_{};
    sigset_t old_{};
    bool was_pending_ = false;
};

// What File_Writer::open returns for a name that is not a regular file: no error
// number tells it.
constexpr int not_regular_file = -1;
// What File_Writer::open returns for an append under a name longer than the directory
// it would be made in takes, where that directory is still to be made: the open fails as
// it would once the directory is made (ENAMETOOLONG), but making it would not help.
constexpr int name_too_long = -2;

// Writing one file: either appending in place, or writing a temporary file beside the
// target, flushing it to disk and renaming it over the target, then flushing the
// directory, so that a crash leaves the old file or the new one whole. An append is
// flushed too, and a failed one cut back to the file's old end. Either way the first write
// into a directory removes the temporary files that ended writers left in it.
class File_Writer {
public:
    // A replaced file keeps its permissions unless keep_mode is false; a new one gets mode
    // (less the creation mask, when keep_mode is set).
    File_Writer(const Beneath& tree, const std::string& path, bool append, mode_t mode, bool keep_mode = true)
        : tree_(tree), path_(path), append_(append), mode_(mode), keep_mode_(keep_mode)
    {
        const size_t slash = path_.find_last_of('/');
        dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    File_Writer(const File_Writer&) = delete;
    File_Writer& operator=(const File_Writer&) = delete;
    ~File_Writer()
    {
        if (!temp_.empty()) {
            file_.close();
            ::unlinkat(dir_fd_.get(), temp_.c_str(), 0);
        }
        // The lock goes last, once the temporary is renamed or removed.
        lock_.close();
    }

    // Returns 0 or errno; EXDEV when the path leaves the tree; not_regular_file for an
    // append onto anything but a regular file.
    int open()
    {
        if (name_.empty())
            return EISDIR;
        dir_fd_.reset(tree_.open(dir_, O_RDONLY | O_DIRECTORY));
        if (!dir_fd_.is_open()) {
            const int err = errno;
            // A name that the directory, once made, could never take is refused before
            // any directory is made for it, as it is in a directory that exists.
            if (err == ENOENT && name_refusal(tree_, dir_, name_) != 0) {
                if (append_)
                    return name_too_long;
                refused_ = ENAMETOOLONG;
                return 0;
            }
            return err;
        }
        sweep_once(dir_fd_.get());
        if (append_)
            return open_for_append();
        mode_t mode = mode_;
        struct stat st {};
        if (keep_mode_ && ::fstatat(dir_fd_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
        // A name longer than the directory takes could never be put in place: the write
        // is refused before a temporary is made or a byte written, with the rename's error.
        const size_t limit = name_limit(dir_fd_.get());
        if (limit > 0 && name_.size() > limit) {
            refused_ = ENAMETOOLONG;
            return 0;
        }
        const size_t longest = limit > 0 ? limit : NAME_MAX;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = temp_name(name_, longest);
            const int fd =
                ::openat(dir_fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0) {
                if (errno != EEXIST)
                    return errno;
                continue;
            }
            file_.reset(fd);
            // The lock is held through a second descriptor of the same open file, so
            // that it outlasts the checked close of the written one until the rename.
            // A file system without locks leaves the temporary unlocked.
            lock_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            if (!lock_.is_open())
                return errno;
            int locked;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            // Another writer's sweep took the lock first and removed the name: a new one.
            if (locked == 0 && !is_entry(dir_fd_.get(), temp, fd)) {
                file_.reset(-1);
                lock_.reset(-1);
                continue;
            }
            temp_ = std::move(temp);
            // The creation mask may have taken bits away from a mode copied above.
            if (mode != mode_ || !keep_mode_)
                ::fchmod(fd, mode);
            return 0;
        }
        return EEXIST;
    }

    // The error a write after a successful open ends with before it writes anything (a
    // name the directory cannot take), or 0.
    int refused() const { return refused_; }

    // Writes the bytes and puts the file in place; returns 0 or errno.
    int write_and_commit(const char* data, size_t size)
    {
        if (refused_ != 0)
            return refused_;
        const File_Size_Signal_Block no_signal;
        if (const int err = write_all(file_.get(), data, size)) {
            if (append_)
                (void)::ftruncate(file_.get(), append_from_);
            return err;
        }
        if (::fsync(file_.get()) != 0)
            return errno;
        if (const int err = file_.close())
            return err;
        if (append_)
            return created_ ? sync_dir(dir_fd_.get()) : 0;
        // A file this process could not open for writing is not replaced either.
        struct stat st {};
        if (::fstatat(dir_fd_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            !may_write(dir_fd_.get(), name_, st))
            return EACCES;
        if (::renameat(dir_fd_.get(), temp_.c_str(), dir_fd_.get(), name_.c_str()) != 0)
            return errno;
        temp_.clear();
        return sync_dir(dir_fd_.get());
    }

private:
    // Opens the file at its end, made when missing. A file this process may not write by
    // its mode is left alone (EACCES), as a replacing write leaves it. Anything but a
    // regular file (a FIFO, whose open would wait for a reader, a device, a socket) is
    // refused with not_regular_file at once, before a byte is written. A regular file
    // under another process's lease is waited for, as any writer's open waits for the
    // holder to give the lease up.
    int open_for_append()
    {
        file_.reset(tree_.open(path_, O_WRONLY | O_APPEND | O_NONBLOCK));
        if (!file_.is_open() && errno == ENOENT) {
            file_.reset(tree_.open(path_, O_WRONLY | O_APPEND | O_NONBLOCK | O_CREAT, mode_));
            created_ = file_.is_open();
        }
        if (!file_.is_open() && errno == EWOULDBLOCK)
            file_.reset(open_leased());
        // A FIFO without a reader, a socket or a device that is not there.
        if (!file_.is_open() && errno == ENXIO)
            return not_regular_file;
        if (!file_.is_open())
            return errno;
        struct stat st {};
        if (::fstat(file_.get(), &st) != 0)
            return errno;
        if (!S_ISREG(st.st_mode)) {
            file_.reset(-1);
            created_ = false;
            return not_regular_file;
        }
        // Later writes are plain blocking ones.
        const int flags = ::fcntl(file_.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return errno;
        if (!created_ && superuser_refused(st)) {
            file_.reset(-1);
            return EACCES;
        }
        append_from_ = st.st_size;
        return 0;
    }

    // A non-blocking open of a regular file fails with EWOULDBLOCK while another process
    // holds a lease on it, and has started breaking the lease. The name is opened again,
    // without reading or writing, to see that it is a regular file within the tree; that
    // same file is then opened for writing, waiting until the lease is given up. Returns
    // the descriptor, or -1 with errno set (EWOULDBLOCK for anything but a regular file).
    int open_leased() const
    {
        File at(tree_.open(path_, O_PATH));
        if (!at.is_open())
            return -1;
        struct stat st {};
        if (::fstat(at.get(), &st) != 0)
            return -1;
        if (!S_ISREG(st.st_mode)) {
            errno = EWOULDBLOCK;
            return -1;
        }
        const std::string same = "/proc/self/fd/" + std::to_string(at.get());
        int fd;
        while ((fd = ::open(same.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) < 0 && errno == EINTR) {
        }
        const int err = errno;
        at.reset(-1);
        errno = err;
        return fd;
    }

    const Beneath& tree_;
    std::string path_;
    std::string dir_;
    std::string name_;
    bool append_;
    mode_t mode_;
    bool keep_mode_;
    bool created_ = false;
    off_t append_from_ = 0;
    int refused_ = 0;
    File dir_fd_;
    File file_;
    // Holds the temporary's lock.
    File lock_;
    std::string temp_;
};

// Whether a failed open for writing may come from a missing directory. One that failed
// for want of descriptors did not: making directories would fail the same way and hide
// the cause.
bool may_lack_directory(int err)
{
    return err != EMFILE && err != ENFILE && err != not_regular_file && err != name_too_long;
}

// The cause of a failed open for writing.
std::string write_failure(int err)
{
    if (err == name_too_long)
        return errno_text(ENAMETOOLONG);
    return err == not_regular_file ? std::string("not a regular file") : errno_text(err);
}

// --- objects of the text kinds ---------------------------------------------------------
// The kinds stored as text lines, and how an object of such a kind is made from its lines
// or from its packed form, through the object factory.

bool is_text_kind(const std::string& class_name)
{
    return orv_object::is_text_class(class_name);
}

std::unique_ptr<ORV_Object> object_from_lines(const std::string& class_name, const std::vector<std::string>& lines)
{
    return orv_object::make(class_name, lines);
}

// Unpacked here rather than by the factory's packed overload, so that a damaged
// payload reports the reader's own error instead of an empty result.
std::unique_ptr<ORV_Object> object_from_packed(const ORV_Packed_Object& packed)
{
    std::unique_ptr<ORV_Object> object = orv_object::make(packed.class_name());
    object->unpack_new(packed);
    return object;
}

const char* const illegal_write = "ORV_FS::write_packed_object(), illegal write of ORV_SOp";

[[noreturn]] void leaves_store(const std::string& path)
{
    ORV_THROW(file_error, "std::string ORV_FS::full_path(const std::string&) const: path leaves the store: '" + path + "'");
}

// A name holding a zero byte would name another file (the system reads names up to their
// first zero byte): it is refused.
void refuse_zero_byte(const std::string& path)
{
    if (path.find('\0') == std::string::npos)
        return;
    ORV_THROW(file_error, "std::string ORV_FS::full_path(const std::string&) const: path holds a zero byte: '" +
                              shown_name(path) + "'");
}

// The tree a store-mode path may not leave: the data root's site; none in plain mode.
Beneath store_tree(bool absolute)
{
    if (absolute)
        return Beneath();
    const Store_Roots& r = roots();
    return Beneath(r.data_root + "/" + r.site);
}

// Makes sure the directory exists, making it and its missing parents when create is set.
bool make_dirs(const std::string& dir, bool create)
{
    // A file without a directory part lies in the current directory, which exists.
    if (dir.empty() || exists(dir))
        return true;
    if (!create)
        return false;

    ParseLine components(dir, "/", 0, true);
    const size_t count = components.size();
    const bool rooted = dir[0] == '/';
    auto prefix = [&](size_t k) {
        std::string p = rooted ? "/" : "";
        for (size_t i = 0; i < k; ++i) {
            if (i > 0)
                p += "/";
            p += components.tokens()[i];
        }
        return p;
    };

    size_t present = count;
    while (present > 0 && !exists(prefix(present)))
        --present;
    for (size_t k = present + 1; k <= count; ++k) {
        const std::string p = prefix(k);
        if (exists(p))
            continue;
        if (::mkdir(p.c_str(), 0755) != 0) {
            if (!exists(p))
                return false;
            continue;
        }
        // The new directory's entry is flushed into its parent, so that a file flushed
        // into it cannot vanish with it in a crash.
        const std::string parent = k == 1 ? (rooted ? "/" : ".") : prefix(k - 1);
        File at(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.is_open() || !sync_dir_at(at.get()))
            return false;
    }
    return true;
}

// The same below a store root that exists: each component is opened beneath the root
// and a missing one is made inside its opened parent, so that no directory is made or
// passed through outside the store.
bool make_store_dirs(const Beneath& tree, const std::string& root, const std::string& dir, bool create)
{
    File parent(tree.open(dir, O_PATH | O_DIRECTORY));
    if (parent.is_open())
        return true;
    if (errno == EXDEV)
        leaves_store(dir.substr(std::min(dir.size(), root.size() + 1)));
    if (!create)
        return false;
    parent.reset(tree.open(root, O_PATH | O_DIRECTORY));
    if (!parent.is_open())
        return false;
    ParseLine components(dir.substr(root.size()), "/", 0, true);
    std::string at = root;
    for (const std::string& component : components.tokens()) {
        at += "/" + component;
        File next(tree.open(at, O_PATH | O_DIRECTORY));
        if (!next.is_open() && errno == ENOENT) {
            if (::mkdirat(parent.get(), component.c_str(), 0755) == 0) {
                if (!sync_dir_at(parent.get()))
                    return false;
            } else if (errno != EEXIST) {
                return false;
            }
            next.reset(tree.open(at, O_PATH | O_DIRECTORY));
        }
        if (!next.is_open() && errno == EXDEV)
            leaves_store(dir.substr(root.size() + 1));
        if (!next.is_open())
            return false;
        parent.reset(next.get());
        next.release();
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Translation rules

ORV_Filename_Translation_Rule::ORV_Filename_Translation_Rule(const std::string& text)
{
    parse(text);
}

void ORV_Filename_Translation_Rule::parse(const std::string& text)
{
    ParseLine fields(text, ",", 0, true);
    regex = fields[0];
    plain_layout = fields[1];
    zip_layout = fields.size() == 3 ? fields[2] : std::string();
}

// ---------------------------------------------------------------------------------------
// Listing entries

bool marshal(ACE_OutputCDR& cdr, const Filename_Stat_Pair& entry)
{
    marshal(cdr, entry.first);
    marshal(cdr, entry.second.first);
    return marshal(cdr, entry.second.second);
}

bool demarshal(ACE_InputCDR& cdr, Filename_Stat_Pair& entry, const unsigned& version)
{
    Filename_Stat_Pair read;
    if (!demarshal(cdr, read.first, version) || !demarshal(cdr, read.second.first, version) ||
        !demarshal(cdr, read.second.second, version))
        return false;
    entry = std::move(read);
    return true;
}

void Message_Block_Release::operator()(ACE_Message_Block* block) const noexcept
{
    if (block)
        block->release();
}

// ---------------------------------------------------------------------------------------
// Store and paths

ORV_FS::ORV_FS(const bool& absolute) : absolute_(absolute)
{
    rules();
}

std::string ORV_FS::system_root()
{
    return roots().system_root;
}

std::string ORV_FS::data_root()
{
    return roots().data_root;
}

std::string ORV_FS::site()
{
    return roots().site;
}

void ORV_FS::set_roots(const std::string& system_root, const std::string& data_root, const std::string& site)
{
    if (has_parent_component(Convert::forward_slashes(site)))
        ORV_THROW(file_error, "void ORV_FS::set_roots(const std::string&, const std::string&, const std::string&): "
                              "site leaves the data root: '" + site + "'");
    roots() = Store_Roots{system_root, data_root, site};
}

const std::vector<ORV_Filename_Translation_Rule>& ORV_FS::rules()
{
    static const std::vector<ORV_Filename_Translation_Rule> list{
        ORV_Filename_Translation_Rule(R"(^\d\d\d\d-\d\d-\d\d-\d\d-\d\d-\d\d-\d\d\d\.kvd,1-2-3.E)"),
        ORV_Filename_Translation_Rule(
            R"(^\d\d\d\d-\d\d-\d\d-\d\d-\d\d-\d\d-\d\d\d\.acqdata,1-2-3-hh-mm-ss/1-2-3-4-mm-ss/1-2-3-4-5-ss/0,)"
            R"(1-2-3-hh-mm-ss/1-2-3-4-mm-ss/1-2-3-4-5-ss/1-2-3-4-5-ss.zip)"),
        ORV_Filename_Translation_Rule(R"(^\d\d\d\d-\d\d-\d\d-\d\d-\d\d-\d\d.*\..*,1-2-3-hh-mm-ss/1-2-3-4-mm-ss/0,)"
                                      R"(1-2-3-hh-mm-ss/1-2-3-4-mm-ss/1-2-3-4-mm-ss.zip)"),
    };
    return list;
}

std::string ORV_FS::full_path(const std::string& path) const
{
    const std::string p = Convert::forward_slashes(path);
    refuse_zero_byte(p);
    if (absolute_)
        return p;
    const Store_Roots& r = roots();
    if (r.data_root.empty() || r.site.empty() || p.empty())
        ORV_THROW(file_error, "std::string ORV_FS::full_path(const std::string&) const: data_root = '" +
                                  r.data_root + "', site = '" + r.site + "', path = '" + p + "'");
    if (has_parent_component(p))
        leaves_store(p);
    std::string result = r.data_root + "/" + r.site;
    if (p[0] != '/')
        result += "/";
    return result + p;
}

std::string ORV_FS::basename(const std::string& path) const
{
    return Convert::basename(path);
}

std::string ORV_FS::dirname(const std::string& path, const bool& drop_drive) const
{
    return Convert::dirname(path, drop_drive);
}

std::string ORV_FS::translate_filename(const std::string& name, const bool& zip) const
{
    for (const ORV_Filename_Translation_Rule& rule : rules()) {
        if (!Convert::regex_match(name, rule.regex))
            continue;
        const std::string& layout = zip ? rule.zip_layout : rule.plain_layout;
        if (layout.empty())
            continue;
        ParseLine fields(name, "-./", 0, true);
        std::string result;
        for (const char c : layout) {
            if (c >= '1' && c <= '9')
                result += fields[static_cast<unsigned>(c - '1')];
            else if (c == '0')
                result += name;
            else if (c == 'E')
                result += Convert::extension(name);
            else
                result += c;
        }
        return result;
    }
    return zip ? std::string() : name;
}

std::string ORV_FS::translate_filename(const std::string& name) const
{
    return translate_filename(name, false);
}

std::string ORV_FS::translate_path(const std::string& path) const
{
    const std::string name = Convert::basename(path);
    const std::string translated = translate_filename(name, false);
    const size_t at = path.find(translated);
    if (at == std::string::npos)
        return path;
    return path.substr(0, at) + name;
}

std::string ORV_FS::file_version(const char* file_name)
{
    const std::string fallback = "5.25.65-DEVEL";
    if (!file_name)
        return fallback;
    // Only the running program carries a version: the one it was built with.
    struct stat file {};
    struct stat self {};
    if (::stat(file_name, &file) != 0 || ::stat("/proc/self/exe", &self) != 0)
        return fallback;
    if (file.st_dev != self.st_dev || file.st_ino != self.st_ino)
        return fallback;
    return platform::program_version();
}

std::string ORV_FS::program_path()
{
    std::string path = platform::program_path();
    for (const char* dot : {"\\.\\", "/./"}) {
        for (size_t at = path.find(dot); at != std::string::npos; at = path.find(dot))
            path.erase(at, 2);
    }
    return path;
}

std::string ORV_FS::stored_name(const std::string& path) const
{
    if (absolute_)
        return path;
    return dirname(path, true) + "/" + translate_filename(basename(path), false);
}

// ---------------------------------------------------------------------------------------
// Text lines

std::vector<std::string> ORV_FS::read_lines(const std::string& path, const bool& system) const
{
    std::string file;
    Beneath tree;
    const char* const system_failure =
        "std::vector<std::string> ORV_FS::read_lines(const std::string&, const bool&) const";
    if (system) {
        const std::string root = roots().system_root;
        if (root.empty() || path.empty() || has_parent_component(Convert::forward_slashes(path)))
            ORV_THROW(std::runtime_error, system_failure);
        refuse_zero_byte(path);
        file = path[0] == '/' ? root + path : root + "/" + path;
        tree = Beneath(root);
    } else {
        file = full_path(stored_name(path));
        tree = store_tree(absolute_);
    }

    const char* const failure = "std::vector<std::string> ORV_FS::read_lines(const std::string&) const";
    ORV_Input_File in(file, [&](int flags) { return tree.open(file, flags); });
    if (!in.is_open() && in.error() == EXDEV) {
        if (system)
            ORV_THROW(std::runtime_error, system_failure);
        leaves_store(path);
    }
    if (!in.is_open())
        ORV_THROW(file_error, open_failure(failure, in.error()));

    std::vector<std::string> lines;
    std::string line;
    bool ended = false;
    while (in.read_line(line, ended)) {
        size_t end = line.size();
        while (end > 0 && line[end - 1] == '\r')
            --end;
        line.resize(end);
        lines.push_back(std::move(line));
    }
    return lines;
}

void ORV_FS::my_write_lines(const std::string& path, const std::vector<std::string>& lines, const bool& append) const
{
    if (lines.empty())
        return;
    const std::string name = stored_name(path);
    const std::string file = full_path(name);

    const Beneath tree = store_tree(absolute_);
    File_Writer writer(tree, file, append, 0666);
    int err = writer.open();
    if (err == EXDEV)
        leaves_store(name);
    if (err != 0 && may_lack_directory(err)) {
        if (check_dir(name, true).empty())
            ORV_THROW(file_error,
                      "ORV_FS::my_write_lines() cannot check/create directory '" + dirname(name, true) + "'");
        err = writer.open();
    }
    if (err != 0)
        ORV_THROW(file_error, "ORV_FS::my_write_lines(), cannot open '" + file + "' for output: " + write_failure(err));

    // A refused name costs no text.
    err = writer.refused();
    if (err == 0) {
        size_t total = lines.size();
        for (const std::string& line : lines)
            total += line.size();
        std::string text;
        text.reserve(total);
        for (const std::string& line : lines) {
            text += line;
            text += '\n';
        }
        err = writer.write_and_commit(text.data(), text.size());
    }
    if (err != 0)
        ORV_THROW(file_error, "ORV_FS::my_write_lines(), cannot write '" + file + "': " + errno_text(err));
}

void ORV_FS::write_lines(const std::string& path, const std::vector<std::string>& lines) const
{
    my_write_lines(path, lines, false);
}

void ORV_FS::append_line(const std::string& path, const std::string& line) const
{
    my_write_lines(path, std::vector<std::string>{line}, true);
}

std::string ORV_FS::check_dir(const std::string& path, const bool& create) const
{
    const std::string dir = dirname(full_path(path), false);
    if (absolute_)
        return make_dirs(dir, create) ? path : std::string();
    const Store_Roots& r = roots();
    const std::string root = r.data_root + "/" + r.site;
    if (!make_dirs(root, create))
        return std::string();
    return make_store_dirs(store_tree(false), root, dir, create) ? path : std::string();
}

void ORV_FS::refuse_long_name(const std::string& path, bool lines) const
{
    std::string file;
    try {
        file = full_path(stored_name(path));
    } catch (const file_error&) {
        return;
    }
    const size_t slash = file.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.empty() || name_refusal(store_tree(absolute_), dir, name) == 0)
        return;
    ORV_THROW(file_error, std::string(lines ? "ORV_FS::my_write_lines()" : "ORV_FS::write_packed_object()") +
                              ", cannot write '" + file + "': " + errno_text(ENAMETOOLONG));
}

// ---------------------------------------------------------------------------------------
// Objects

void ORV_FS::write_object(const std::string& path, const ORV_Object& object, const bool& backup) const
{
    const std::string name = object.class_name();
    if (name == "sop")
        ORV_THROW(file_error, illegal_write);
    refuse_long_name(path, is_text_kind(name));
    if (name == "kvd") {
        write_lines(path, object.object_lines());
        return;
    }
    write_packed_object(path, ORV_Packed_Object(object, false), backup, true);
}

void ORV_FS::write_packed_object(const std::string& path, const ORV_Packed_Object& packed, const bool& backup,
                                 const bool& compress) const
{
    const std::string class_name = packed.class_name();
    if (class_name == "sop")
        ORV_THROW(file_error, illegal_write);
    refuse_long_name(path, is_text_kind(class_name));

    // Configurations (the "conf" kind) are backed up before they are replaced.
    if (class_name == orv_keys::fs::conf && backup && !absolute_) {
        // A copy of the file as it was, named after the time; a failed copy stops nothing.
        try {
            const std::string copy = "/usr/backup/" + Convert::dirname(path, true) + "/" +
                                     Timestamp::now().date_time_string("-", true) + "-" + Convert::basename(path);
            check_dir(copy, true);
            const std::string source = full_path(path);
            const std::string target = full_path(copy);
            const Beneath tree = store_tree(absolute_);
            std::string bytes;
            ORV_Input_File in(path, [&](int flags) { return tree.open(source, flags); });
            if (in.is_open()) {
                char buffer[65536];
                for (ssize_t n; (n = in.read_some(buffer, sizeof buffer)) > 0;)
                    bytes.append(buffer, static_cast<size_t>(n));
            }
            File_Writer out(tree, target, false, 0600, false);
            if (out.open() == 0)
                out.write_and_commit(bytes.data(), bytes.size());
        } catch (...) {
        }
    }

    if (is_text_kind(class_name)) {
        const std::unique_ptr<ORV_Object> object = object_from_packed(packed);
        write_lines(path, object->object_lines());
        return;
    }

    const std::string name = stored_name(path);
    const std::string file = full_path(name);
    const Beneath tree = store_tree(absolute_);
    File_Writer writer(tree, file, false, 0666);
    int err = writer.open();
    if (err == EXDEV)
        leaves_store(name);
    if (err != 0 && may_lack_directory(err)) {
        if (check_dir(name, true).empty())
            ORV_THROW(file_error,
                      "ORV_FS::write_packed_object() cannot check/create directory '" + dirname(name, true) + "'");
        err = writer.open();
    }
    if (err != 0)
        ORV_THROW(file_error,
                  "ORV_FS::write_packed_object(), cannot open '" + file + "' for output: " + errno_text(err));

    // A refused name costs no packing of the payload.
    err = writer.refused();
    if (err == 0) {
        const Message_Block_Ptr block(packed.marshal(compress));
        if (block->cont() == nullptr) {
            err = writer.write_and_commit(block->rd_ptr(), block->length());
        } else {
            std::string bytes;
            for (const ACE_Message_Block* b = block.get(); b; b = b->cont())
                bytes.append(b->rd_ptr(), b->length());
            err = writer.write_and_commit(bytes.data(), bytes.size());
        }
    }
    if (err != 0)
        ORV_THROW(file_error, "ORV_FS::write_packed_object(), cannot write '" + file + "': " + errno_text(err));
}

ORV_Packed_Object ORV_FS::read_object(const std::string& path) const
{
    const std::string p = Convert::forward_slashes(path);
    const std::string kind = Convert::extension(p);
    if (is_text_kind(kind)) {
        const std::unique_ptr<ORV_Object> object = object_from_lines(kind, read_lines(p, false));
        object->set_path(p);
        return ORV_Packed_Object(*object, false);
    }
    const std::string name = stored_name(p);
    ORV_Input_File in = open_packed_file(name);
    if (in.size() == 0)
        ORV_THROW(std::underflow_error, p);
    // A compressed payload stays in the file until it is unpacked.
    ORV_Packed_Object packed;
    packed.read_file(std::move(in), read_failure(name));
    packed.set_path(p);
    return packed;
}

Message_Block_Ptr ORV_FS::read_packed_object(const std::string& path) const
{
    const std::string name = stored_name(path);
    ORV_Input_File in = open_packed_file(name);
    if (in.size() == 0)
        return nullptr;
    // The whole file goes into one block: only a file that the machine's memory cannot
    // hold is refused before its block is asked for.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        const std::uint64_t memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
        if (in.size() > memory)
            ORV_THROW(file_error, read_failure(name) + ": its " + std::to_string(in.size()) +
                                      " bytes are more than the " + std::to_string(memory) +
                                      " bytes of memory this machine has");
    }
    return Message_Block_Ptr(ORV_Packed_Object::read_file_block(in, read_failure(name)));
}

std::string ORV_FS::read_failure(const std::string& name)
{
    return "ORV_FS::read_packed_object(): cannot read file '" + name + "'";
}

ORV_Input_File ORV_FS::open_packed_file(const std::string& name) const
{
    const std::string file = full_path(name);
    const Beneath tree = store_tree(absolute_);
    ORV_Input_File in(name, [&](int flags) { return tree.open(file, flags); });
    bool left = !in.is_open() && in.error() == EXDEV;
    // The cause told is the first one that is not a missing file.
    int err = in.error();
    if (!in.is_open()) {
        const std::string flat = translate_path(file);
        in = ORV_Input_File(name, [&](int flags) { return tree.open(flat, flags); });
        left = left || (!in.is_open() && in.error() == EXDEV);
        if (err == ENOENT)
            err = in.error();
    }
    if (!in.is_open() && left)
        leaves_store(name);
    if (!in.is_open())
        ORV_THROW(file_error, open_failure(read_failure(name), err));
    return in;
}

void orv_fs_detail::resolve_in_kernel(bool on)
{
    openat2_allowed = on;
}
