// The file store: where files lie and how objects and text lines get into and out of them.
//
// An ORV_FS is a small value made on the spot. In plain mode (absolute true) a path names
// a file directly, only its backslashes becoming "/". In store mode a path lies under the
// data root and the current site, and a file name that begins with a time stamp is placed
// by the translation rules into day, hour and minute directories; a store-mode path may not
// climb out of the store with "..".
//
// A store-mode path is resolved beneath the store: a symbolic link that leads out of it
// is refused like "..", for reading and for writing, and directories are only made
// inside it.
//
// Every file is written to a temporary name in its directory, flushed to disk and renamed
// over the old one once all bytes are out, and the directory is flushed after the rename:
// a failed write, or a crash, leaves the previous file or the new one whole; an appended
// line is flushed too, and a directory the store makes is flushed into its parent. A write
// past the file size limit is an error (EFBIG), never the end of the process. A file this
// process may not write (by its mode, for the superuser too) is neither replaced nor
// appended to; an append onto anything but a regular file (a FIFO, a device) is refused
// at once, never waiting for a reader, while an append onto a regular file that another
// process holds a lease on waits for the lease to be given up, as any writer's open does.
// A name longer than its directory takes (or, where that directory is still to be made,
// than the nearest directory above it that exists takes) is refused before anything is
// made or written: no directory is made for it, and neither its text is built nor its
// object packed; lines and objects are refused as their write ("cannot write"), an
// append as its open ("cannot open ... for output"). A temporary file is named
// ".<name>.orv-temp-<16 hex digits>", the name cut where the whole would be longer than
// the directory takes, and locked (flock) by its writer while it writes; the first write
// into a directory in the life of the process removes the temporaries there whose lock
// can be taken, their writers having ended, and nothing else. A name holding a zero byte
// is refused. Errors of the system end in its number and its text; a file that cannot be
// opened for reading is told by the operation's text alone when it is missing, followed
// by the cause otherwise.
#pragma once

#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class ORV_Input_File;
class ORV_Object;
class ORV_Packed_Object;

// Failure of the file store and of the readers of files (configuration, per-vehicle
// records, previous-generation acquisition files).
class file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One rule placing a file name into directories. Built from "regex,plain layout[,zip
// layout]". In a layout the digits 1 to 9 stand for the fields of the name (the parts
// between '-', '.' and '/'), 0 for the whole name, E for its extension, and every other
// character for itself.
class ORV_Filename_Translation_Rule {
public:
    explicit ORV_Filename_Translation_Rule(const std::string& text);
    void parse(const std::string& text);

    std::string regex;
    std::string plain_layout;
    std::string zip_layout;
};

// One entry of a directory or zip-file listing: a file name and two status values. The
// listing messages carry it in the same form.
class Filename_Stat_Pair : public std::pair<std::string, std::pair<int32_t, int32_t>> {
public:
    using std::pair<std::string, std::pair<int32_t, int32_t>>::pair;
    Filename_Stat_Pair() = default;
};

// The name as a string, then the two values as CDR longs; the stream's good state.
bool marshal(ACE_OutputCDR& cdr, const Filename_Stat_Pair& entry);
// A short stream leaves the entry unchanged.
bool demarshal(ACE_InputCDR& cdr, Filename_Stat_Pair& entry, const unsigned& version = 0);

// Releases a message block (ACE blocks are released, never deleted).
struct Message_Block_Release {
    void operator()(ACE_Message_Block* block) const noexcept;
};
using Message_Block_Ptr = std::unique_ptr<ACE_Message_Block, Message_Block_Release>;

class ORV_FS {
public:
    explicit ORV_FS(const bool& absolute);

    bool absolute() const { return absolute_; }

    static std::string system_root();
    static std::string data_root();
    static std::string site();
    // Where a store-mode installation keeps its files. Nothing in the viewer calls this:
    // it works in plain mode, and store-mode access without roots fails. A site that
    // leaves the data root (a ".." component) is refused with file_error.
    static void set_roots(const std::string& system_root, const std::string& data_root,
                          const std::string& site);
    // The translation rules, in order of priority.
    static const std::vector<ORV_Filename_Translation_Rule>& rules();

    std::string full_path(const std::string& path) const;
    std::string basename(const std::string& path) const;
    std::string dirname(const std::string& path, const bool& drop_drive) const;

    // The relative path (plain layout) or the archive name (zip layout) of the first rule
    // that matches and has that layout; without one the name itself, or "" for zip.
    std::string translate_filename(const std::string& name, const bool& zip) const;
    std::string translate_filename(const std::string& name) const;
    // The path with its translated tail turned back into the plain file name.
    std::string translate_path(const std::string& path) const;

    // "major.minor.release" of the build's version, or "5.25.65-DEVEL" without one.
    static std::string file_version(const char* file_name);
    static std::string program_path();

    // Objects: "kvd" as text lines, anything else packed and compressed.
    void write_object(const std::string& path, const ORV_Object& object, const bool& backup) const;
    // Text kinds ("conf", "kvd", "filter", "txt") as their text lines, others in the
    // packed file form. A "conf" written in store mode with backup is first copied to a
    // backup file that only its owner may read.
    void write_packed_object(const std::string& path, const ORV_Packed_Object& packed, const bool& backup,
                             const bool& compress) const;
    // Any object file as a packed object; the kind of a text file is its extension. A
    // compressed payload stays in its file, which the packed object keeps open, until
    // it is unpacked (see ORV_Packed_Object::read_file).
    ORV_Packed_Object read_object(const std::string& path) const;
    // The whole file; null for an empty file.
    Message_Block_Ptr read_packed_object(const std::string& path) const;

    // Lines without their line ends. With system set the path lies under the system root.
    std::vector<std::string> read_lines(const std::string& path, const bool& system) const;
    // Each line followed by "\n". No lines: nothing happens, no file is made.
    void my_write_lines(const std::string& path, const std::vector<std::string>& lines, const bool& append) const;
    void write_lines(const std::string& path, const std::vector<std::string>& lines) const;
    void append_line(const std::string& path, const std::string& line) const;

    // Makes sure the directory of the file exists (creating it when create is set).
    // Returns the path, or "" when the directory is missing and could not be made.
    std::string check_dir(const std::string& path, const bool& create) const;

private:
    std::string stored_name(const std::string& path) const;
    // Throws the error a write of the path ends with when the directory of its file could
    // never take the file's name (see the top of this file), before anything is made,
    // built or packed for it: as my_write_lines tells it when `lines` is set, else as
    // write_packed_object tells it. A path refused otherwise is left to the write.
    void refuse_long_name(const std::string& path, bool lines) const;
    // Opens the packed-object file of a stored name (under its path, or else its
    // translated path), or throws.
    ORV_Input_File open_packed_file(const std::string& name) const;
    // The error text when a packed-object file cannot be read.
    static std::string read_failure(const std::string& name);

    bool absolute_;
};

namespace orv_fs_detail {

// Whether store paths are resolved beneath the store by the kernel (on by default, where
// the kernel can); off, each opened file's resolved path is checked instead.
void resolve_in_kernel(bool on);

} // namespace orv_fs_detail
