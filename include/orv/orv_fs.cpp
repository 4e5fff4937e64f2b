#include "orv/orv_fs.h"
#include "orv/orv_object_factory.h"

#include "orv/orv_conf_keys.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"
#include "platform/version.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/timestamp.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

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

// Reads the whole file behind fd into out; returns 0 or the errno of the failure.
int read_all(int fd, std::string& out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Writing one file: either appending in place, or writing a temporary file beside the
// target and renaming it over the target once everything is written and closed.
class File_Writer {
public:
    File_Writer(const std::string& path, bool append, mode_t mode) : path_(path), append_(append), mode_(mode) {}
    File_Writer(const File_Writer&) = delete;
    File_Writer& operator=(const File_Writer&) = delete;
    ~File_Writer()
    {
        if (!temp_.empty()) {
            file_.close();
            ::unlink(temp_.c_str());
        }
    }

    // Returns 0 or errno.
    int open()
    {
        if (append_) {
            file_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_));
            return file_.is_open() ? 0 : errno;
        }
        // A replaced file keeps its permissions.
        mode_t mode = mode_;
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                file_.reset(fd);
                temp_ = std::move(temp);
                // The creation mask may have taken bits away from a mode copied above.
                if (mode != mode_)
                    ::fchmod(fd, mode);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // Writes the bytes and puts the file in place; returns 0 or errno.
    int write_and_commit(const char* data, size_t size)
    {
        if (const int err = write_all(file_.get(), data, size))
            return err;
        if (const int err = file_.close())
            return err;
        if (!append_) {
            if (::rename(temp_.c_str(), path_.c_str()) != 0)
                return errno;
            temp_.clear();
        }
        return 0;
    }

private:
    std::string path_;
    bool append_;
    mode_t mode_;
    File file_;
    std::string temp_;
};

std::string errno_text(int err)
{
    return Convert::int2str(err);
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
    object->unpack(packed, false);
    return object;
}

const char* const illegal_write = "ORV_FS::write_packed_object(), illegal write of ORV_SOp";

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
    if (absolute_)
        return p;
    const Store_Roots& r = roots();
    if (r.data_root.empty() || r.site.empty() || p.empty())
        ORV_THROW(file_error, "std::string ORV_FS::full_path(const std::string&) const: data_root = '" +
                                  r.data_root + "', site = '" + r.site + "', path = '" + p + "'");
    if (has_parent_component(p))
        ORV_THROW(file_error,
                  "std::string ORV_FS::full_path(const std::string&) const: path leaves the store: '" + p + "'");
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
    if (system) {
        const std::string root = roots().system_root;
        if (root.empty() || path.empty() || has_parent_component(Convert::forward_slashes(path)))
            ORV_THROW(std::runtime_error,
                      "std::vector<std::string> ORV_FS::read_lines(const std::string&, const bool&) const");
        file = path[0] == '/' ? root + path : root + "/" + path;
    } else {
        file = full_path(stored_name(path));
    }

    const char* const failure = "std::vector<std::string> ORV_FS::read_lines(const std::string&) const";
    File in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.is_open())
        ORV_THROW(file_error, failure);
    std::string text;
    if (read_all(in.get(), text) != 0)
        ORV_THROW(file_error, failure);

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n'))
            --end;
        lines.emplace_back(text, start, end - start);
        start = next;
    }
    return lines;
}

void ORV_FS::my_write_lines(const std::string& path, const std::vector<std::string>& lines, const bool& append) const
{
    if (lines.empty())
        return;
    const std::string name = stored_name(path);
    const std::string file = full_path(name);

    File_Writer writer(file, append, 0666);
    int err = writer.open();
    if (err != 0) {
        if (check_dir(name, true).empty())
            ORV_THROW(file_error,
                      "ORV_FS::my_write_lines() cannot check/create directory '" + dirname(name, true) + "'");
        err = writer.open();
    }
    if (err != 0)
        ORV_THROW(file_error, "ORV_FS::my_write_lines(), cannot open '" + file + "' for output: " + errno_text(err));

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
    // A file without a directory part lies in the current directory, which exists.
    if (dir.empty() || exists(dir))
        return path;
    if (!create)
        return std::string();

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
        if (!exists(p) && ::mkdir(p.c_str(), 0755) != 0 && !exists(p))
            return std::string();
    }
    return path;
}

// ---------------------------------------------------------------------------------------
// Objects

void ORV_FS::write_object(const std::string& path, const ORV_Object& object, const bool& backup) const
{
    const std::string name = object.class_name();
    if (name == "sop")
        ORV_THROW(file_error, illegal_write);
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

    // Configurations (the "conf" kind) are backed up before they are replaced.
    if (class_name == orv_keys::fs::conf && backup && !absolute_) {
        // A copy of the file as it was, named after the time; a failed copy stops nothing.
        try {
            const std::string copy = "/usr/backup/" + Convert::dirname(path, true) + "/" +
                                     Timestamp::now().date_time_string("-", true) + "-" + Convert::basename(path);
            check_dir(copy, true);
            const std::string source = full_path(path);
            const std::string target = full_path(copy);
            std::string bytes;
            File in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
            if (in.is_open())
                read_all(in.get(), bytes);
            File out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (out.is_open() && ::fchmod(out.get(), 0600) == 0)
                write_all(out.get(), bytes.data(), bytes.size());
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
    File_Writer writer(file, false, 0666);
    int err = writer.open();
    if (err != 0) {
        if (check_dir(name, true).empty())
            ORV_THROW(file_error,
                      "ORV_FS::write_packed_object() cannot check/create directory '" + dirname(name, true) + "'");
        err = writer.open();
    }
    if (err != 0)
        ORV_THROW(file_error,
                  "ORV_FS::write_packed_object(), cannot open '" + file + "' for output: " + errno_text(err));

    const Message_Block_Ptr block(packed.marshal(compress));
    std::string bytes;
    for (const ACE_Message_Block* b = block.get(); b; b = b->cont())
        bytes.append(b->rd_ptr(), b->length());
    err = writer.write_and_commit(bytes.data(), bytes.size());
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
    const Message_Block_Ptr block = read_packed_object(p);
    if (!block || block->length() == 0)
        ORV_THROW(std::underflow_error, p);
    ORV_Packed_Object packed(block.get());
    packed.set_path(p);
    return packed;
}

Message_Block_Ptr ORV_FS::read_packed_object(const std::string& path) const
{
    const std::string name = stored_name(path);
    const std::string file = full_path(name);
    File in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.is_open())
        in.reset(::open(translate_path(file).c_str(), O_RDONLY | O_CLOEXEC));
    const std::string failure = "ORV_FS::read_packed_object(): cannot read file '" + name + "'";
    if (!in.is_open())
        ORV_THROW(file_error, failure);

    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        ORV_THROW(file_error, failure);
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0)
        return nullptr;

    Message_Block_Ptr block(new ACE_Message_Block(size));
    if (!block->base() || block->space() < size)
        throw std::bad_alloc();
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(in.get(), block->wr_ptr(), size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ORV_THROW(file_error, failure);
        block->wr_ptr(static_cast<size_t>(n));
        got += static_cast<size_t>(n);
    }
    return block;
}
