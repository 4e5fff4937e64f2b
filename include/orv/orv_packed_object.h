// One object in stored form: its class name and format version, its file name,
// path and list of strings, and a payload holding the object's time stamp and
// its marshalled fields as a CDR stream of its own, stored plain or compressed
// with zlib.
//
// File form (one packed object per file), offsets from the file's first byte,
// CDR alignment:
//
//   string   class name
//   ulong    version
//   string   file name
//   string   path
//   ulong    reserved (0)
//   ulong    compressed size (0 when the payload is stored plain)
//   ulong    size of the plain payload
//   octets   the payload as stored (no alignment before, no pad after)
//   ulong    count of the list of strings, then each string
//
// Nested form (inside message values): the same without the reserved word and
// the list of strings. The payload is:
//
//   long     seconds of the object's time stamp
//   long     microseconds
//   ...      the object's marshal output, aligned from the payload's first byte
#pragma once

#include <ace/CDR_Stream.h>
#include <ace/Message_Block.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Inflating_CDR;
class ORV_Input_File;
class ORV_Object;

class ORV_Packed_Object final {
public:
    // Empty names, version 0, no payload.
    ORV_Packed_Object();
    // Packs `object` (see pack).
    ORV_Packed_Object(const ORV_Object& object, const bool& compress);
    // Reads the file form from `block` (see demarshal); `block` may be null.
    explicit ORV_Packed_Object(const ACE_Message_Block* block);
    // Reads the file form from `block` and takes the block over (see adopt).
    struct Adopt {};
    ORV_Packed_Object(ACE_Message_Block* block, Adopt);
    ORV_Packed_Object(const ORV_Packed_Object& other);
    ORV_Packed_Object(ORV_Packed_Object&& other) noexcept;
    ORV_Packed_Object& operator=(const ORV_Packed_Object& other);
    ORV_Packed_Object& operator=(ORV_Packed_Object&& other) noexcept;
    ~ORV_Packed_Object();

    virtual std::string class_name() const { return class_name_; }
    virtual unsigned version() const { return version_; }

    std::string path() const { return path_; }
    void set_path(const std::string& path)
    {
        path_ = path;
        file_form_ = false;
    }
    std::vector<std::string> strings() const { return strings_; }
    // Bytes of the plain payload.
    std::uint32_t size() const { return size_; }
    // Bytes of the compressed payload; 0 when the payload is stored plain.
    std::uint32_t compressed_size() const { return compressed_size_; }
    // The payload as stored (compressed_size() bytes when that is not 0, else
    // size() bytes); null without payload. The packed object keeps ownership. A
    // plain payload starts at an 8-aligned address. A payload left in its file (see
    // read_file) is read from there whole the first time it is asked for, and shared
    // by the copies; a failed read throws file_error.
    const char* data() const { return stored_ ? stored_data() : data_; }
    // A stream over the plain payload (of size() bytes) that inflates the compressed
    // payload as it is read; only for a compressed payload (compressed_size() not 0).
    // A payload left in its file is inflated from the file, a piece at a time, and a
    // file that ends before it (cut after it was opened) counts as data cut short. The
    // stream may outlive the packed object.
    std::unique_ptr<Inflating_CDR> inflating_stream(size_t window) const;

    // Takes class name, version, file name, path and list of strings from
    // `object`, and as payload its `timestamp()` followed by its marshal output,
    // compressed when `compress` is set.
    void pack(const ORV_Object& object, const bool& compress);

    // Compresses the plain payload into a new buffer (owned by the caller, to be
    // released with delete[]) whose address goes to `out`, and returns its
    // length. On failure `out` is left as it was.
    std::uint32_t compress_buf(char*& out) const;

    // A new message block (owned by the caller) holding the file form. With
    // `compress` a plain payload is compressed for the file only; a compressed
    // payload is always written compressed.
    ACE_Message_Block* marshal(const bool& compress) const;

    // Reads the file form, replacing the fields. Throws std::underflow_error:
    // "Zero length ACE_Message_Block" for a null block or one of fewer than 32
    // bytes, "Invalid ACE_Message_Block contents" when a field is unreadable or
    // out of range (the fields read before that keep their new values).
    // Where it can, the packed object keeps a reference to the block's data
    // instead of a copy of the payload (ACE duplicate): the caller must not change
    // those bytes afterwards.
    void demarshal(const ACE_Message_Block* block);

    // As demarshal(block) for a block (with its data) that nobody else uses: the
    // packed object takes it over, releases it on every path, and keeps the payload
    // where it is, moved by four bytes where a plain payload needs the alignment.
    void adopt(ACE_Message_Block* block);

    // Reads the file form from `file` (opened, nothing read from it yet), replacing the
    // fields, as demarshal does with the file's bytes and with the same exceptions. The
    // fields before the payload come first, from at most file_head_bytes bytes, and are
    // checked against the file's length (see check_file_head) before anything more is
    // read or allocated. A compressed payload then stays in the file, which the packed
    // object and its copies keep open: unpacking inflates it from there a piece at a
    // time (see inflating_stream), and only data() reads it whole. A plain payload is
    // read with the fields before it. The list of strings after the payload is found by
    // its own counts, each checked against the file's length, and nothing after it is
    // read. A read of the file that fails or ends early throws file_error with the text
    // `failure`.
    void read_file(ORV_Input_File file, const std::string& failure);
    // The whole of `file` (opened, nothing read from it yet), whatever it holds, in a
    // new block owned by the caller; nothing in it is checked.
    static ACE_Message_Block* read_file_block(ORV_Input_File& file, const std::string& failure);

    // The bytes of a file that its reader takes first, to check the fields before the
    // payload before it reads the rest.
    static constexpr size_t file_head_bytes = 64 * 1024;
    // Checks the fields of the file form that lie in the first `available` bytes of a
    // file of `length` bytes, as demarshal does: throws its std::underflow_error where
    // they cannot be those of a packed object of that length (a count beyond the file,
    // an empty class or file name, version 0); fields past `available` are not checked.
    static void check_file_head(const char* head, size_t available, std::uint64_t length);

    // Reads the nested form (the version is not used). Checks nothing but that
    // the payload fits in the stream; a short stream shows in its good state.
    // The reserved word and the list of strings stay as they were.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version);

private:
    friend bool marshal(ACE_OutputCDR& cdr, const ORV_Packed_Object& packed);

    // Deflates `size` plain bytes into a new buffer (see compress_buf).
    static std::uint32_t deflate_payload(const char* plain, std::uint32_t size, char*& out);
    // Bytes the buffer holds.
    size_t stored_size() const { return compressed_size_ != 0 ? compressed_size_ : size_; }
    struct Released {
        void operator()(ACE_Message_Block* block) const;
    };
    using Block_Ref = std::unique_ptr<ACE_Message_Block, Released>;

    // A compressed payload left in its file.
    struct Stored_Payload;
    const char* stored_data() const;
    // The first bytes of `file`, checked with check_file_head.
    static std::vector<char> read_file_head(ORV_Input_File& file, const std::string& failure);
    // The file's first `end` bytes in a new block: those of `head`, its first bytes, and
    // the rest read now.
    static Block_Ref read_file_rest(ORV_Input_File& file, const std::vector<char>& head, std::uint64_t end,
                                    const std::string& failure);

    // Replaces the payload with a copy of `bytes`, or with none.
    void set_payload(const char* bytes, std::uint32_t compressed_size, std::uint32_t size);
    void drop_payload();
    void swap(ORV_Packed_Object& other) noexcept;
    // Where the payload of a file form lies.
    struct Payload_Place {
        std::uint32_t compressed_size = 0;
        std::uint32_t size = 0;
        // From the file's first byte.
        size_t offset = 0;
    };
    enum class Head { read, cut, refused };
    // Reads the fields of the file form before the payload from the first `available`
    // bytes of a file form of `length` bytes, into this object's fields as far as it
    // gets: `refused` where they cannot be those of a file of that length, `cut` where
    // the bytes given end before they do.
    Head read_head(const char* data, size_t available, std::uint64_t length, Payload_Place& place);
    // Reads the fields of the file form from `data`, handing the payload's place
    // in `data` (null without payload) and its sizes to `install` before the list
    // of strings is read.
    template <class Install>
    void read_file_form(const char* data, size_t length, Install&& install);
    // A new block holding the file form with the payload that `fill` writes at
    // `payload` (on an 8-aligned address).
    template <class Fill>
    Block_Ref file_form(std::uint32_t compressed_size, size_t payload_size, Fill&& fill, char*& payload) const;
    void set_payload_in(Block_Ref block, const char* payload, std::uint32_t compressed_size, std::uint32_t size);

    std::string class_name_;
    std::uint32_t version_ = 0;
    std::string filename_;
    std::string path_;
    std::uint32_t reserved_ = 0;
    // The payload lies in owned_, in the bytes of block_ (shared with others), or in
    // the file of stored_ (shared with the copies).
    std::unique_ptr<char[]> owned_;
    Block_Ref block_;
    std::shared_ptr<Stored_Payload> stored_;
    const char* data_ = nullptr;
    // block_ holds the file form of this packed object as it stands.
    bool file_form_ = false;
    std::uint32_t compressed_size_ = 0;
    std::uint32_t size_ = 0;
    std::vector<std::string> strings_;
};

// Writes the nested form into `cdr`; returns the stream's good state.
bool marshal(ACE_OutputCDR& cdr, const ORV_Packed_Object& packed);
