// Packing measures the payload and writes it once into the buffer it ends up in:
// the bytes must be those a growing output stream gives, pads included, whether
// the payload fits in the measuring stream's first block or spans many.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_packed_object.h"

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::to_hex;

namespace {

// A record of odd-sized fields around a bulk array, so that pads fall before
// and after it at every offset.
struct Piece {
    bool flag = false;
    std::string text;
    std::vector<float> values;
    short s = 0;
    double d = 0;
    std::vector<unsigned short> shorts;

    void marshal(ACE_OutputCDR& cdr) const
    {
        ::marshal(cdr, flag);
        ::marshal(cdr, text);
        ::marshal(cdr, values);
        ::marshal(cdr, s);
        ::marshal(cdr, d);
        ::marshal(cdr, shorts);
    }
};

class Odd_Fields : public ORV_Object {
public:
    std::string class_name() const override { return "odd"; }
    unsigned version() const override { return 25; }
    std::string filename() const override { return "x.odd"; }
    void marshal(ACE_OutputCDR& cdr) const override
    {
        ::marshal(cdr, pieces);
        ::marshal(cdr, tail);
    }
    void demarshal(ACE_InputCDR&, const unsigned&) override {}
    void set_strings(const std::vector<std::string>& s) { strings_ = s; }
    void set_timestamp(const Timestamp& ts) { timestamp_ = ts; }

    std::vector<Piece> pieces;
    bool tail = true;
};

// `count` pieces whose texts run 1, 2, 3... bytes and whose arrays hold `values`
// floats plus the piece's number.
Odd_Fields odd_fields(size_t count, size_t values)
{
    Odd_Fields o;
    o.set_timestamp(Timestamp(1273671930, 5));
    o.set_path("some/where");
    o.set_strings({"abc", "", "de"});
    for (size_t i = 0; i < count; ++i) {
        Piece p;
        p.flag = i % 2 == 0;
        p.text = std::string(i % 7 + 1, char('a' + i % 26));
        for (size_t k = 0; k < values + i; ++k)
            p.values.push_back(float(k) * 0.5f - float(i));
        p.s = short(-int(i));
        p.d = double(i) / 3;
        p.shorts.assign(i % 3, static_cast<unsigned short>(i));
        o.pieces.push_back(std::move(p));
    }
    return o;
}

// The payload as a growing stream writes it.
Bytes stream_payload(const ORV_Object& o)
{
    ORV_Output_CDR cdr;
    marshal(cdr, o.timestamp());
    o.marshal(cdr);
    return cdr_bytes(cdr);
}

// The file form around a plain payload, each field written to one growing stream.
Bytes stream_file(const ORV_Object& o, const Bytes& payload)
{
    ORV_Output_CDR cdr;
    marshal(cdr, o.class_name());
    marshal(cdr, o.version());
    marshal(cdr, o.filename());
    marshal(cdr, o.path());
    marshal(cdr, 0u);
    marshal(cdr, 0u);
    marshal(cdr, static_cast<unsigned>(payload.size()));
    cdr.write_octet_array(payload.data(), static_cast<ACE_CDR::ULong>(payload.size()));
    marshal(cdr, o.strings());
    return cdr_bytes(cdr);
}

struct Released {
    void operator()(ACE_Message_Block* mb) const { mb->release(); }
};

Bytes inflate(const ORV_Packed_Object& packed)
{
    Bytes out(packed.size());
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(packed.data()), packed.compressed_size()),
              Z_OK);
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(PackedWriter, GivesTheBytesOfAGrowingStream)
{
    const struct {
        const char* name;
        size_t count;
        size_t values;
    } cases[] = {
        {"no pieces", 0, 0},
        {"odd small pieces", 5, 1},
        {"about the size of the first block", 3, 1360},
        {"past the first block", 9, 5000},
        {"arrays larger than the blocks before them", 4, 70001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Odd_Fields o = odd_fields(c.count, c.values);
        const Bytes payload = stream_payload(o);

        const ORV_Packed_Object plain(o, false);
        ASSERT_EQ(plain.size(), payload.size());
        ASSERT_EQ(plain.compressed_size(), 0u);
        EXPECT_EQ(Bytes(plain.data(), plain.data() + plain.size()), payload);
        const std::unique_ptr<ACE_Message_Block, Released> file(plain.marshal(false));
        const Bytes want = stream_file(o, payload);
        const Bytes got(file->rd_ptr(), file->rd_ptr() + file->length());
        if (got.size() < 200)
            EXPECT_EQ(to_hex(got), to_hex(want));
        else
            EXPECT_EQ(got, want);

        const ORV_Packed_Object compressed(o, true);
        ASSERT_EQ(compressed.size(), payload.size());
        EXPECT_EQ(inflate(compressed), payload);
    }
}

// Writes a little more on every call after the first.
class Growing_Writes : public ORV_Object {
public:
    std::string class_name() const override { return "growing"; }
    unsigned version() const override { return 25; }
    void marshal(ACE_OutputCDR& cdr) const override
    {
        ::marshal(cdr, values);
        for (int i = 0; i < calls; ++i)
            ::marshal(cdr, i);
        ++calls;
    }
    void demarshal(ACE_InputCDR&, const unsigned&) override {}

    std::vector<float> values = std::vector<float>(20000, 1.0f);
    mutable int calls = 0;
};

TEST(PackedWriter, RefusesAnObjectWhoseWritesChangeWhileItIsWritten)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const Growing_Writes o;
        EXPECT_THROW(ORV_Packed_Object(o, compress), std::logic_error);
    }
}

} // namespace
