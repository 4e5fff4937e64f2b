#include "orv/orv_packed_object.h"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "orv/orv_fs.h"
#include "orv/orv_input_file.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "utils/inflating_cdr.h"
#include "utils/throw.h"

namespace {

constexpr size_t max_u32 = std::numeric_limits<std::uint32_t>::max();

std::unique_ptr<char[]> allocate(size_t n)
{
    return std::make_unique_for_overwrite<char[]>(n);
}

// Gathers a chain of blocks into one buffer when `block` has continuations.
struct Block_Bytes {
    explicit Block_Bytes(const ACE_Message_Block& block)
        : length(block.total_length()), data(block.rd_ptr())
    {
        if (block.cont() == nullptr)
            return;
        gathered = allocate(length);
        char* dest = gathered.get();
        for (const ACE_Message_Block* mb = &block; mb != nullptr; mb = mb->cont()) {
            std::memcpy(dest, mb->rd_ptr(), mb->length());
            dest += mb->length();
        }
        data = gathered.get();
    }

    size_t length;
    const char* data;
    std::unique_ptr<char[]> gathered;
};

void check_contents(bool ok)
{
    if (!ok)
        orv_cdr::throw_invalid_contents();
}

// Bytes that belong to the block's data block, which duplicates keep alive.
bool shareable(const ACE_Message_Block& block)
{
    return block.data_block() != nullptr && !ACE_BIT_ENABLED(block.flags(), ACE_Message_Block::DONT_DELETE);
}

size_t misalignment(const char* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 8;
}

} // namespace

struct ORV_Packed_Object::Stored_Payload {
    Stored_Payload(ORV_Input_File f, std::uint64_t at, std::uint32_t n, std::string failure_text)
        : file(std::move(f)), offset(at), size(n), failure(std::move(failure_text))
    {
    }

    // The bytes [at, at + n) of the payload into dest.
    bool read(char* dest, size_t n, std::uint64_t at) const { return file.read_exactly_at(dest, n, offset + at); }

    const ORV_Input_File file;
    // Where the payload lies in the file, and its bytes.
    const std::uint64_t offset;
    const std::uint32_t size;
    const std::string failure;
    // The whole payload, once data() has asked for it.
    std::once_flag once;
    std::unique_ptr<char[]> bytes;
};

void ORV_Packed_Object::Released::operator()(ACE_Message_Block* block) const
{
    block->release();
}

ORV_Packed_Object::ORV_Packed_Object() = default;

ORV_Packed_Object::ORV_Packed_Object(const ORV_Object& object, const bool& compress)
{
    pack(object, compress);
}

ORV_Packed_Object::ORV_Packed_Object(const ACE_Message_Block* block)
{
    demarshal(block);
}

ORV_Packed_Object::ORV_Packed_Object(ACE_Message_Block* block, Adopt)
{
    adopt(block);
}

ORV_Packed_Object::ORV_Packed_Object(const ORV_Packed_Object& other)
    : class_name_(other.class_name_),
      version_(other.version_),
      filename_(other.filename_),
      path_(other.path_),
      reserved_(other.reserved_),
      strings_(other.strings_)
{
    if (other.block_) {
        Block_Ref shared(other.block_->duplicate());
        if (!shared)
            ORV_THROW(std::bad_alloc);
        set_payload_in(std::move(shared), other.data_, other.compressed_size_, other.size_);
        file_form_ = other.file_form_;
    } else if (other.stored_) {
        stored_ = other.stored_;
        compressed_size_ = other.compressed_size_;
        size_ = other.size_;
    } else {
        set_payload(other.data_, other.compressed_size_, other.size_);
    }
}

ORV_Packed_Object::ORV_Packed_Object(ORV_Packed_Object&& other) noexcept
{
    swap(other);
}

ORV_Packed_Object& ORV_Packed_Object::operator=(const ORV_Packed_Object& other)
{
    if (this != &other) {
        ORV_Packed_Object copy(other);
        swap(copy);
    }
    return *this;
}

ORV_Packed_Object& ORV_Packed_Object::operator=(ORV_Packed_Object&& other) noexcept
{
    if (this != &other) {
        ORV_Packed_Object taken(std::move(other));
        swap(taken);
    }
    return *this;
}

ORV_Packed_Object::~ORV_Packed_Object() = default;

void ORV_Packed_Object::swap(ORV_Packed_Object& other) noexcept
{
    class_name_.swap(other.class_name_);
    std::swap(version_, other.version_);
    filename_.swap(other.filename_);
    path_.swap(other.path_);
    std::swap(reserved_, other.reserved_);
    owned_.swap(other.owned_);
    block_.swap(other.block_);
    stored_.swap(other.stored_);
    std::swap(data_, other.data_);
    std::swap(file_form_, other.file_form_);
    std::swap(compressed_size_, other.compressed_size_);
    std::swap(size_, other.size_);
    strings_.swap(other.strings_);
}

void ORV_Packed_Object::drop_payload()
{
    file_form_ = false;
    owned_.reset();
    block_.reset();
    stored_.reset();
    data_ = nullptr;
    compressed_size_ = 0;
    size_ = 0;
}

void ORV_Packed_Object::set_payload(const char* bytes, std::uint32_t compressed_size, std::uint32_t size)
{
    const size_t n = compressed_size != 0 ? compressed_size : size;
    std::unique_ptr<char[]> copy;
    if (n != 0) {
        copy = allocate(n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnonnull" // bytes is null only with n == 0; gcc cannot see it where adopt() inlines this
        std::memcpy(copy.get(), bytes, n);
#pragma GCC diagnostic pop
    }
    block_.reset();
    stored_.reset();
    owned_ = std::move(copy);
    data_ = owned_.get();
    compressed_size_ = compressed_size;
    size_ = size;
}

void ORV_Packed_Object::set_payload_in(Block_Ref block, const char* payload, std::uint32_t compressed_size,
                                       std::uint32_t size)
{
    owned_.reset();
    stored_.reset();
    block_ = std::move(block);
    data_ = payload;
    compressed_size_ = compressed_size;
    size_ = size;
}

void ORV_Packed_Object::pack(const ORV_Object& object, const bool& compress)
{
    class_name_ = object.class_name();
    version_ = object.version();
    filename_ = object.filename();
    path_ = object.path();
    strings_ = object.strings();
    reserved_ = 0;

    // The payload is measured first and then written once, into the buffer it
    // ends up in.
    const auto write = [&object](ACE_OutputCDR& cdr) {
        ::marshal(cdr, object.timestamp());
        object.marshal(cdr);
    };
    ORV_Measuring_CDR measured;
    write(measured);

    drop_payload();
    // A stream that could not grow holds only part of the object.
    if (!measured.good_bit())
        ORV_THROW(std::bad_alloc);
    const size_t total = measured.size();
    if (total > max_u32)
        ORV_THROW(std::length_error, "void ORV_Packed_Object::pack(const ORV_Object&, const bool&)");
    if (compress) {
        // Deflated from the bytes the measuring kept, or else from one plain copy.
        const char* plain = measured.bytes();
        Block_Ref written;
        if (plain == nullptr) {
            written.reset(orv_cdr::zeroed_block(total + 8));
            char* dest = ACE_ptr_align_binary(written->base(), 8);
            orv_cdr::write_measured(measured, dest, write);
            plain = dest;
        }
        char* packed = nullptr;
        const std::uint32_t n = deflate_payload(plain, static_cast<std::uint32_t>(total), packed);
        owned_.reset(packed);
        data_ = packed;
        compressed_size_ = n;
        size_ = static_cast<std::uint32_t>(total);
        return;
    }
    size_ = static_cast<std::uint32_t>(total);
    // A plain payload goes straight into the file form, the one buffer that
    // reading it and writing the file both use.
    char* payload = nullptr;
    block_ = file_form(0, total, [&](char* dest) { orv_cdr::write_measured(measured, dest, write); }, payload);
    data_ = payload;
    file_form_ = true;
}

std::uint32_t ORV_Packed_Object::compress_buf(char*& out) const
{
    // Only a plain payload can be compressed.
    if (compressed_size_ != 0)
        ORV_THROW(std::runtime_error, "void ORV_Packed_Object::compress_buf(char*&)");
    return deflate_payload(data_, size_, out);
}

std::uint32_t ORV_Packed_Object::deflate_payload(const char* plain, std::uint32_t size, char*& out)
{
    static const char* const where = "void ORV_Packed_Object::compress_buf(char*&)";
    uLongf length = compressBound(size);
    std::unique_ptr<char[]> buffer = allocate(length);
    const int rc = ::compress(reinterpret_cast<Bytef*>(buffer.get()), &length,
                              reinterpret_cast<const Bytef*>(plain), size);
    if (rc != Z_OK || length > max_u32)
        ORV_THROW(std::runtime_error, where);
    out = buffer.release();
    return static_cast<std::uint32_t>(length);
}

template <class Fill>
ORV_Packed_Object::Block_Ref ORV_Packed_Object::file_form(std::uint32_t compressed_size, size_t payload_size,
                                                          Fill&& fill, char*& payload) const
{
    ORV_Output_CDR head;
    ::marshal(head, class_name_);
    ::marshal(head, version_);
    ::marshal(head, filename_);
    ::marshal(head, path_);
    ::marshal(head, reserved_);
    ::marshal(head, compressed_size);
    ::marshal(head, size_);

    // The list of strings aligns from the file's first byte: start its stream
    // with as many filler bytes as the file's offset lies past a multiple of 8.
    const size_t tail_offset = head.total_length() + payload_size;
    const size_t filler = tail_offset % 8;
    static const ACE_CDR::Octet zeros[8] = {};
    ORV_Output_CDR tail;
    tail.write_octet_array(zeros, static_cast<ACE_CDR::ULong>(filler));
    ::marshal(tail, strings_);
    if (!head.good_bit() || !tail.good_bit())
        ORV_THROW(std::bad_alloc);

    // The file starts as far past the buffer's (8-aligned) start as puts the
    // payload on an 8-aligned address.
    const size_t lead = (8 - head.total_length() % 8) % 8;
    const size_t total = tail_offset + tail.total_length() - filler;
    // Zeroed, as the pad bytes of a payload written in place must be.
    Block_Ref block(orv_cdr::zeroed_block(lead + total));
    block->rd_ptr(lead);
    block->wr_ptr(lead);
    char* dest = block->wr_ptr();
    orv_cdr::copy_out(head, dest);
    dest += head.total_length();
    payload = dest;
    fill(dest);
    dest += payload_size;
    for (const ACE_Message_Block* mb = tail.begin(); mb != tail.end(); mb = mb->cont()) {
        // The filler bytes lead the first block.
        const size_t skip = mb == tail.begin() ? filler : 0;
        std::memcpy(dest, mb->rd_ptr() + skip, mb->length() - skip);
        dest += mb->length() - skip;
    }
    block->wr_ptr(total);
    return block;
}

ACE_Message_Block* ORV_Packed_Object::marshal(const bool& compress) const
{
    // A packed object made by pack holds its file form already.
    if (file_form_ && !(compress && compressed_size_ == 0)) {
        ACE_Message_Block* shared = block_->duplicate();
        if (shared == nullptr)
            ORV_THROW(std::bad_alloc);
        return shared;
    }
    // The payload as the file gets it.
    std::unique_ptr<char[]> compressed;
    const char* payload = data();
    std::uint32_t payload_compressed_size = compressed_size_;
    if (compress && compressed_size_ == 0) {
        char* out = nullptr;
        payload_compressed_size = compress_buf(out);
        compressed.reset(out);
        payload = out;
    }
    const size_t payload_size = payload_compressed_size != 0 ? payload_compressed_size : size_;
    char* at = nullptr;
    return file_form(payload_compressed_size, payload_size,
                     [&](char* dest) {
                         if (payload_size != 0)
                             std::memcpy(dest, payload, payload_size);
                     },
                     at)
        .release();
}

namespace {

// Reads the fields of a file form that come before the payload (32-bit numbers and
// strings, at most 4-byte aligned from the file's first byte) from the first bytes of
// the file, telling a count that the file cannot hold from one that lies past the
// bytes at hand.
class Head_Reader {
public:
    enum class Result { read, cut, refused };

    Head_Reader(const char* data, size_t available, std::uint64_t length)
        : data_(data), available_(available), length_(length)
    {
    }

    Result number(std::uint32_t& value)
    {
        const std::uint64_t at = (at_ + 3) / 4 * 4;
        const Result r = take(at, 4);
        if (r == Result::read) {
            std::memcpy(&value, data_ + at, 4);
            at_ = at + 4;
        }
        return r;
    }

    Result text(std::string& value)
    {
        std::uint32_t n = 0;
        Result r = number(n);
        if (r != Result::read)
            return r;
        // A negative count cannot be a string.
        if (static_cast<std::int32_t>(n) < 0)
            return Result::refused;
        r = take(at_, n);
        if (r == Result::read) {
            value.assign(data_ + at_, n);
            at_ += n;
        }
        return r;
    }

    std::uint64_t offset() const { return at_; }

private:
    Result take(std::uint64_t at, std::uint64_t n) const
    {
        if (at > length_ || n > length_ - at)
            return Result::refused;
        return at + n <= available_ ? Result::read : Result::cut;
    }

    const char* data_;
    size_t available_;
    std::uint64_t length_;
    std::uint64_t at_ = 0;
};

static_assert(std::endian::native == std::endian::little, "the file form is little-endian");

} // namespace

ORV_Packed_Object::Head ORV_Packed_Object::read_head(const char* data, size_t available, std::uint64_t length,
                                                     Payload_Place& place)
{
    using Result = Head_Reader::Result;
    const auto verdict = [](Result r) { return r == Result::cut ? Head::cut : Head::refused; };
    if (length < 32)
        return Head::refused;
    Head_Reader in(data, available, length);
    Result r = in.text(class_name_);
    if (r != Result::read)
        return verdict(r);
    if (class_name_.empty())
        return Head::refused;
    // Older writers put "ZLIB" before the class name.
    if (class_name_ == "ZLIB" && (r = in.text(class_name_)) != Result::read)
        return verdict(r);
    if ((r = in.number(version_)) != Result::read)
        return verdict(r);
    if (version_ == 0)
        return Head::refused;
    if ((r = in.text(filename_)) != Result::read)
        return verdict(r);
    if (filename_.empty())
        return Head::refused;
    if ((r = in.text(path_)) != Result::read)
        return verdict(r);
    for (std::uint32_t* number : {&reserved_, &place.compressed_size, &place.size})
        if ((r = in.number(*number)) != Result::read)
            return verdict(r);
    place.offset = static_cast<size_t>(in.offset());
    // The payload as stored must fit in the file; it need not lie in the bytes at hand.
    const std::uint64_t n = place.compressed_size != 0 ? place.compressed_size : place.size;
    return n > length - in.offset() ? Head::refused : Head::read;
}

void ORV_Packed_Object::check_file_head(const char* head, size_t available, std::uint64_t length)
{
    if (length < 32)
        ORV_THROW(std::underflow_error, "Zero length ACE_Message_Block");
    ORV_Packed_Object fields;
    Payload_Place place;
    check_contents(fields.read_head(head, available, length, place) != Head::refused);
}

template <class Install>
void ORV_Packed_Object::read_file_form(const char* data, size_t length, Install&& install)
{
    Payload_Place place;
    check_contents(read_head(data, length, length, place) == Head::read);

    // The payload and its sizes change together.
    drop_payload();
    const size_t n = place.compressed_size != 0 ? place.compressed_size : place.size;
    install(n != 0 ? data + place.offset : nullptr, place.compressed_size, place.size);

    // The list of strings aligns from the file's first byte, as the fields before it.
    ORV_Input_CDR cdr(data, length, 4);
    cdr.skip_bytes(place.offset + n);
    ::demarshal(cdr, strings_, version_);
    check_contents(cdr.good_bit());
}

void ORV_Packed_Object::demarshal(const ACE_Message_Block* block)
{
    if (block == nullptr || block->total_length() < 32)
        ORV_THROW(std::underflow_error, "Zero length ACE_Message_Block");
    const Block_Bytes bytes(*block);
    read_file_form(bytes.data, bytes.length, [&](const char* payload, std::uint32_t compressed_size, std::uint32_t size) {
        // The block's bytes serve as they are where the stream can read them in place.
        if (payload != nullptr && !bytes.gathered && (compressed_size != 0 || misalignment(payload) == 0) &&
            shareable(*block)) {
            Block_Ref shared(block->duplicate());
            if (!shared)
                ORV_THROW(std::bad_alloc);
            set_payload_in(std::move(shared), payload, compressed_size, size);
        } else {
            set_payload(payload, compressed_size, size);
        }
    });
}

void ORV_Packed_Object::adopt(ACE_Message_Block* block)
{
    Block_Ref taken(block);
    if (block == nullptr || block->cont() != nullptr || !shareable(*block) || block->reference_count() != 1) {
        demarshal(block);
        return;
    }
    if (block->length() < 32)
        ORV_THROW(std::underflow_error, "Zero length ACE_Message_Block");
    char* plain = nullptr;
    read_file_form(block->rd_ptr(), block->length(),
                   [&](const char* payload, std::uint32_t compressed_size, std::uint32_t size) {
                       if (payload == nullptr)
                           return set_payload(nullptr, compressed_size, size);
                       if (compressed_size == 0 && misalignment(payload) != 0)
                           plain = const_cast<char*>(payload); // moved once the fields are read
                       set_payload_in(std::move(taken), payload, compressed_size, size);
                   });
    if (plain != nullptr) {
        // Back onto an 8-aligned address, over the fields before it, read by now.
        char* aligned = plain - misalignment(plain);
        std::memmove(aligned, plain, size_);
        data_ = aligned;
    }
}

std::vector<char> ORV_Packed_Object::read_file_head(ORV_Input_File& file, const std::string& failure)
{
    std::vector<char> head(static_cast<size_t>(std::min<std::uint64_t>(file.size(), file_head_bytes)));
    if (!file.read_exactly(head.data(), head.size()))
        ORV_THROW(file_error, failure);
    check_file_head(head.data(), head.size(), file.size());
    return head;
}

ORV_Packed_Object::Block_Ref ORV_Packed_Object::read_file_rest(ORV_Input_File& file, const std::vector<char>& head,
                                                               std::uint64_t end, const std::string& failure)
{
    Block_Ref block(new ACE_Message_Block(static_cast<size_t>(end)));
    // ACE leaves a block without data when the allocation fails.
    if (block->data_block() == nullptr || block->base() == nullptr || block->space() < end)
        ORV_THROW(std::bad_alloc);
    const size_t from_head = static_cast<size_t>(std::min<std::uint64_t>(head.size(), end));
    if (from_head != 0) {
        std::memcpy(block->wr_ptr(), head.data(), from_head);
        block->wr_ptr(from_head);
    }
    const size_t rest = static_cast<size_t>(end) - from_head;
    if (!file.read_exactly(block->wr_ptr(), rest))
        ORV_THROW(file_error, failure);
    block->wr_ptr(rest);
    return block;
}

ACE_Message_Block* ORV_Packed_Object::read_file_block(ORV_Input_File& file, const std::string& failure)
{
    return read_file_rest(file, {}, file.size(), failure).release();
}

namespace {

// Reads 32-bit numbers of a file at offsets that go forward, through a buffer of bounded
// size that starts as the file's first bytes.
class File_Numbers {
public:
    File_Numbers(const ORV_Input_File& file, const std::vector<char>& head, const std::string& failure)
        : file_(file), failure_(failure), data_(head.data()), size_(head.size())
    {
    }

    // The number at `at`; false where the file ends before its last byte.
    bool number(std::uint64_t at, std::uint32_t& value)
    {
        if (at > file_.size() || file_.size() - at < 4)
            return false;
        if (at < start_ || at + 4 > start_ + size_) {
            const size_t n = static_cast<size_t>(std::min<std::uint64_t>(buffer_bytes, file_.size() - at));
            buffer_.resize(buffer_bytes);
            if (!file_.read_exactly_at(buffer_.data(), n, at))
                ORV_THROW(file_error, failure_);
            start_ = at;
            data_ = buffer_.data();
            size_ = n;
        }
        std::memcpy(&value, data_ + (at - start_), 4);
        return true;
    }

private:
    static constexpr size_t buffer_bytes = 64 * 1024;

    const ORV_Input_File& file_;
    const std::string& failure_;
    std::vector<char> buffer_;
    const char* data_;
    std::uint64_t start_ = 0;
    size_t size_;
};

// Where the list of strings that follows a payload ending at `at` ends, found by its own
// counts, each checked against the file's length before anything is read past it: what
// the file holds after the list is never read. A count the file cannot hold is refused
// as the list's reader refuses it.
std::uint64_t string_list_end(const ORV_Input_File& file, const std::vector<char>& head, std::uint64_t at,
                              const std::string& failure)
{
    const std::uint64_t length = file.size();
    File_Numbers numbers(file, head, failure);
    std::uint64_t pos = (at + 3) / 4 * 4;
    std::uint32_t count = 0;
    check_contents(numbers.number(pos, count));
    pos += 4;
    // Each string takes at least its count.
    check_contents(count <= (length - pos) / 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        pos = (pos + 3) / 4 * 4;
        std::uint32_t n = 0;
        check_contents(numbers.number(pos, n) && static_cast<std::int32_t>(n) >= 0);
        pos += 4;
        check_contents(n <= length - pos);
        pos += n;
    }
    return pos;
}

} // namespace

void ORV_Packed_Object::read_file(ORV_Input_File file, const std::string& failure)
{
    std::vector<char> head = read_file_head(file, failure);
    const std::uint64_t length = file.size();
    Payload_Place place;
    // Fields longer than the head, rare as they are, make it grow until it holds them;
    // their counts are bounded by the file's length (see check_file_head).
    Head fields;
    while ((fields = read_head(head.data(), head.size(), length, place)) == Head::cut) {
        const size_t had = head.size();
        head.resize(static_cast<size_t>(std::min<std::uint64_t>(length, std::uint64_t{had} * 2)));
        if (!file.read_exactly(head.data() + had, head.size() - had))
            ORV_THROW(file_error, failure);
    }
    check_contents(fields == Head::read);

    // The file is read up to the end of the list of strings after the payload, whatever
    // follows it.
    const std::uint64_t payload_end = place.offset + (place.compressed_size != 0 ? place.compressed_size : place.size);
    const std::uint64_t end = string_list_end(file, head, payload_end, failure);
    if (place.compressed_size == 0)
        return adopt(read_file_rest(file, head, end, failure).release());

    // The list of strings aligns from the file's first byte: it is read from the 4-byte
    // boundary before it, as its fields need no more.
    const std::uint64_t tail_start = payload_end / 4 * 4;
    const size_t tail_length = static_cast<size_t>(end - tail_start);
    std::unique_ptr<char[]> read_tail;
    const char* tail = nullptr;
    if (end <= head.size()) {
        tail = head.data() + tail_start;
    } else {
        read_tail = allocate(tail_length);
        if (!file.read_exactly_at(read_tail.get(), tail_length, tail_start))
            ORV_THROW(file_error, failure);
        tail = read_tail.get();
    }

    drop_payload();
    stored_ = std::make_shared<Stored_Payload>(std::move(file), place.offset, place.compressed_size, failure);
    compressed_size_ = place.compressed_size;
    size_ = place.size;

    ORV_Input_CDR cdr(tail, tail_length, 4);
    cdr.skip_bytes(static_cast<size_t>(payload_end - tail_start));
    ::demarshal(cdr, strings_, version_);
    check_contents(cdr.good_bit());
}

const char* ORV_Packed_Object::stored_data() const
{
    Stored_Payload& stored = *stored_;
    std::call_once(stored.once, [&stored] {
        std::unique_ptr<char[]> bytes = allocate(stored.size);
        if (!stored.read(bytes.get(), stored.size, 0))
            ORV_THROW(file_error, stored.failure);
        stored.bytes = std::move(bytes);
    });
    return stored.bytes.get();
}

std::unique_ptr<Inflating_CDR> ORV_Packed_Object::inflating_stream(size_t window) const
{
    if (!stored_)
        return std::make_unique<Inflating_CDR>(data_, compressed_size_, size_, window);
    // Each piece is read where the one before it ended.
    auto input = [stored = stored_, at = std::uint64_t{0}](char* dest, size_t n) mutable {
        const bool whole = stored->read(dest, n, at);
        at += n;
        return whole;
    };
    return std::make_unique<Inflating_CDR>(std::move(input), compressed_size_, size_, window);
}

void ORV_Packed_Object::demarshal(ACE_InputCDR& cdr, const unsigned&)
{
    ::demarshal(cdr, class_name_);
    ::demarshal(cdr, version_);
    ::demarshal(cdr, filename_);
    ::demarshal(cdr, path_);
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    ::demarshal(cdr, compressed_size);
    ::demarshal(cdr, size);

    drop_payload();
    const size_t n = compressed_size != 0 ? compressed_size : size;
    if (n > orv_cdr::bytes_left(cdr)) {
        orv_cdr::fail(cdr);
        return;
    }
    if (n != 0) {
        std::unique_ptr<char[]> payload = allocate(n);
        if (!orv_cdr::read_array(cdr, payload.get(), static_cast<ACE_CDR::ULong>(n)))
            return;
        owned_ = std::move(payload);
        data_ = owned_.get();
    }
    compressed_size_ = compressed_size;
    size_ = size;
}

bool marshal(ACE_OutputCDR& cdr, const ORV_Packed_Object& packed)
{
    marshal(cdr, packed.class_name_);
    marshal(cdr, packed.version_);
    marshal(cdr, packed.filename_);
    marshal(cdr, packed.path_);
    marshal(cdr, packed.compressed_size_);
    marshal(cdr, packed.size_);
    const size_t n = packed.stored_size();
    if (n != 0)
        cdr.write_char_array(packed.data(), static_cast<ACE_CDR::ULong>(n));
    return cdr.good_bit();
}
