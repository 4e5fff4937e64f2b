#include "utils/inflating_cdr.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cdr_bytes.h"
#include "object_bytes.h"
#include "orv/orv_event.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "sample_objects.h"
#include "sample_passage.h"
#include "utils/intervals.h"
#include "utils/timestamp.h"

using orv_test::Bytes;
using orv_test::deflate;
using orv_test::object_bytes;

namespace {

const char* chars(const Bytes& b)
{
    return reinterpret_cast<const char*>(b.data());
}

// Fields of every kind the readers know, some longer than a window, in an order
// that puts values of each width after odd offsets.
struct Mixed {
    std::string text;
    bool flag = false;
    double d = 0;
    short s = 0;
    std::vector<float> samples;
    unsigned short us = 0;
    std::vector<double> doubles;
    std::vector<bool> bits;
    std::vector<unsigned> ids;
    std::map<std::string, std::pair<bool, float>> status;
    std::set<unsigned> set;
    std::vector<std::string> lines;
    Timestamp time;
    Intervals<float> spans;
    std::vector<ORV_Packed_Object> nested;
    int last = 0;

    void marshal(ACE_OutputCDR& cdr) const
    {
        ::marshal(cdr, text);
        ::marshal(cdr, flag);
        ::marshal(cdr, d);
        ::marshal(cdr, s);
        ::marshal(cdr, samples);
        ::marshal(cdr, us);
        ::marshal(cdr, doubles);
        ::marshal(cdr, bits);
        ::marshal(cdr, ids);
        ::marshal(cdr, status);
        ::marshal(cdr, set);
        ::marshal(cdr, lines);
        ::marshal(cdr, time);
        spans.marshal(cdr);
        ::marshal(cdr, nested);
        ::marshal(cdr, last);
    }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version)
    {
        ::demarshal(cdr, text, version);
        ::demarshal(cdr, flag, version);
        ::demarshal(cdr, d, version);
        ::demarshal(cdr, s, version);
        ::demarshal(cdr, samples, version);
        ::demarshal(cdr, us, version);
        ::demarshal(cdr, doubles, version);
        ::demarshal(cdr, bits, version);
        ::demarshal(cdr, ids, version);
        ::demarshal(cdr, status, version);
        ::demarshal(cdr, set, version);
        ::demarshal(cdr, lines, version);
        ::demarshal(cdr, time);
        spans.demarshal(cdr);
        ::demarshal(cdr, nested, version);
        ::demarshal(cdr, last, version);
    }
};

Mixed make_mixed()
{
    Mixed m;
    for (int i = 0; i < 300; ++i)
        m.text += char('a' + i % 26);
    m.flag = true;
    m.d = -2.5e300;
    m.s = -7;
    for (int i = 0; i < 1001; ++i)
        m.samples.push_back(float(i) * 0.25f - 3.0f);
    m.us = 65000;
    for (int i = 0; i < 37; ++i)
        m.doubles.push_back(1.0 / (i + 1));
    m.bits = {true, false, true, true, false, false, true, false, true, true, true, false, true};
    for (unsigned i = 0; i < 333; ++i)
        m.ids.push_back(i * 2654435761u);
    m.status = {{"a", {true, 1.5f}}, {"longer key", {false, -0.5f}}, {"", {true, 0.0f}}};
    m.set = {3, 1, 4, 159, 26535};
    for (int i = 0; i < 40; ++i)
        m.lines.push_back(std::string(size_t(i * 3 % 17), char('A' + i % 26)));
    m.time = Timestamp(1273671930, 123456);
    m.spans.add(Intrvl<float>(1.0f, 2.5f)).add(Intrvl<float>(7.0f, 9.0f));
    orv_test::Sample sample;
    sample.label = "nested";
    sample.samples.assign(100, 0.5f);
    m.nested.emplace_back(sample, false);
    m.nested.emplace_back(sample, true);
    m.last = -123456789;
    return m;
}

TEST(InflatingCdr, ReadsEveryFieldAsAPlainStreamDoesWhereverTheWindowEnds)
{
    const Bytes plain = object_bytes(make_mixed());
    const Bytes compressed = deflate(plain);
    // Windows from the least upwards in steps of 8 put their ends at every place of
    // the fields; the largest holds the whole stream.
    std::vector<size_t> windows;
    for (size_t w = 64; w <= 160; w += 8)
        windows.push_back(w);
    windows.insert(windows.end(), {1000, 4096, 1 << 16});
    for (size_t window : windows) {
        SCOPED_TRACE(window);
        Inflating_CDR in(chars(compressed), compressed.size(), plain.size(), window);
        Mixed read;
        read.demarshal(in, 25);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(orv_cdr::bytes_left(in), 0u);
        EXPECT_EQ(in.finish(), Z_OK);
        EXPECT_EQ(in.inflated(), plain.size());
        EXPECT_EQ(object_bytes(read), plain);
    }
}

TEST(InflatingCdr, ReadsAnEventAsAPlainStreamDoes)
{
    const ORV_Packed_Object packed(orv_sample::passage(), true);
    ORV_Event whole;
    whole.unpack(packed, false);
    const Bytes want = object_bytes(whole);
    ASSERT_GT(packed.size(), Inflating_CDR::default_window) << "the event spans several windows";

    EXPECT_EQ(object_bytes(ORV_Event(packed)), want);
    for (size_t window : {64, 1000}) {
        SCOPED_TRACE(window);
        Inflating_CDR in(packed.data(), packed.compressed_size(), packed.size(), window);
        Timestamp time;
        ::demarshal(in, time);
        ORV_Event read;
        read.demarshal(in, packed.version());
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(in.finish(), Z_OK);
        EXPECT_EQ(object_bytes(read), want);
    }
}

// Bytes that compress to a few kilobytes, not to almost nothing.
Bytes noisy_bytes(size_t n)
{
    Bytes out(n);
    std::uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>((i / 64) + (state >> 29));
    }
    return out;
}

// A stream over `data`: in memory (piece 0), or from an input that hands them over at
// most `piece` bytes at a time, as a file does. The input fails the test when it is
// asked for bytes past the data.
std::unique_ptr<Inflating_CDR> inflating(const Bytes& data, size_t size, size_t window, size_t piece)
{
    if (piece == 0)
        return std::make_unique<Inflating_CDR>(chars(data), data.size(), size, window);
    auto input = [&data, at = size_t{0}](char* dest, size_t n) mutable {
        EXPECT_LE(at + n, data.size()) << "asked for bytes past the data";
        if (at + n > data.size())
            return false;
        std::memcpy(dest, chars(data) + at, n);
        at += n;
        return true;
    };
    return std::make_unique<Inflating_CDR>(input, data.size(), size, window, piece);
}

TEST(InflatingCdr, DamagedOrMisdeclaredDataEndAsUncompressSays)
{
    const Bytes plain = noisy_bytes(40000);
    const Bytes good = deflate(plain);
    ASSERT_GT(good.size(), 4096u);
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto flip = [&](size_t at) {
        Bytes b = good;
        b[at] ^= 0x55;
        return b;
    };
    struct Case {
        const char* name;
        Bytes data;
        size_t size;
    };
    const size_t n = plain.size();
    const Case cases[] = {
        {"whole", good, n},
        {"declared larger than the data inflate to", good, 3 * n},
        {"declared one byte short", good, n - 1},
        {"cut after the header", cut(2), n},
        {"cut at a window's end", cut(4096), n},
        {"cut in the middle", cut(good.size() / 2), n},
        {"cut before the check value", cut(good.size() - 4), n},
        {"cut in the check value", cut(good.size() - 2), n},
        {"header damaged", flip(0), n},
        {"damaged past the first windows", flip(good.size() / 2), n},
        {"check value damaged", flip(good.size() - 1), n},
    };
    for (const Case& c : cases) {
        Bytes want(c.size);
        uLongf want_length = c.size;
        const int want_rc = uncompress(want.data(), &want_length, c.data.data(), c.data.size());
        want.resize(want_rc == Z_OK ? want_length : 0);
        // Read as bulk pieces larger than the window, and as single values that come
        // through the window; from data in memory, and from an input that gives them a
        // byte or a thousand bytes at a time.
        for (bool pieces : {true, false}) {
            for (size_t window : {64, 4096}) {
                for (size_t input : {0, 1, 1000}) {
                    SCOPED_TRACE(std::string(c.name) + (pieces ? ", pieces" : ", values") + ", window " +
                                 std::to_string(window) + ", input " + std::to_string(input));
                    const std::unique_ptr<Inflating_CDR> stream = inflating(c.data, c.size, window, input);
                    Inflating_CDR& in = *stream;
                    Bytes got;
                    while (got.size() + 4 <= c.size) {
                        if (pieces) {
                            char piece[1000];
                            const size_t k = std::min(sizeof piece, c.size - got.size());
                            if (!orv_cdr::read_array(in, piece, ACE_CDR::ULong(k)))
                                break;
                            got.insert(got.end(), piece, piece + k);
                        } else {
                            unsigned u = 0;
                            if (!demarshal(in, u))
                                break;
                            const auto* b = reinterpret_cast<const std::uint8_t*>(&u);
                            got.insert(got.end(), b, b + 4);
                        }
                    }
                    EXPECT_EQ(in.finish(), want_rc);
                    if (want_rc == Z_OK) {
                        EXPECT_EQ(in.inflated(), want_length);
                        EXPECT_TRUE(got == want) << "every byte that inflates is read, as uncompress gives it";
                    }
                }
            }
        }
    }
}

// The input is asked for the data in pieces no larger than its buffer, each piece
// once, in order, up to the data's end; an input that cannot give a piece (a file cut
// short after it was opened) ends the stream as data cut short.
TEST(InflatingCdr, InputIsTakenInBoundedPiecesAndAFailingInputIsDataCutShort)
{
    const Bytes plain = object_bytes(make_mixed());
    const Bytes compressed = deflate(plain);
    ASSERT_GT(compressed.size(), 3000u);

    for (size_t buffer : {size_t{1}, size_t{700}, compressed.size() + 1}) {
        SCOPED_TRACE(buffer);
        size_t asked = 0;
        size_t largest = 0;
        auto input = [&](char* dest, size_t n) {
            EXPECT_LE(asked + n, compressed.size());
            std::memcpy(dest, chars(compressed) + asked, n);
            asked += n;
            largest = std::max(largest, n);
            return true;
        };
        Inflating_CDR in(input, compressed.size(), plain.size(), 64, buffer);
        Mixed read;
        read.demarshal(in, 25);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(in.finish(), Z_OK);
        EXPECT_EQ(object_bytes(read), plain);
        EXPECT_EQ(asked, compressed.size());
        EXPECT_EQ(largest, std::min(buffer, compressed.size()));
    }

    for (size_t given : {size_t{0}, size_t{700}, compressed.size() - 700}) {
        SCOPED_TRACE(given);
        size_t asked = 0;
        auto input = [&](char* dest, size_t n) {
            if (asked + n > given)
                return false;
            std::memcpy(dest, chars(compressed) + asked, n);
            asked += n;
            return true;
        };
        Inflating_CDR in(input, compressed.size(), plain.size(), 64, 700);
        Mixed read;
        // The readers fail the stream, or throw where a count outruns what is left.
        bool read_whole = false;
        try {
            read.demarshal(in, 25);
            read_whole = in.good_bit();
        } catch (const std::underflow_error&) {
        }
        EXPECT_FALSE(read_whole);
        EXPECT_EQ(in.finish(), Z_DATA_ERROR);
        EXPECT_LT(in.inflated(), plain.size());
    }
}

TEST(InflatingCdr, CountsAreCheckedAgainstTheDeclaredSize)
{
    // Two counts: the first claims more floats than the data hold but fewer than the
    // declared size leaves room for; the second more than even that.
    ORV_Output_CDR out;
    ::marshal(out, 5000u);
    for (int i = 0; i < 100; ++i)
        ::marshal(out, float(i));
    const Bytes plain = orv_test::cdr_bytes(out);
    const Bytes compressed = deflate(plain);

    Inflating_CDR in(chars(compressed), compressed.size(), 4 + 4 * 5000, 64);
    std::vector<float> v;
    demarshal(in, v, 25);
    EXPECT_FALSE(in.good_bit());
    EXPECT_EQ(in.finish(), Z_OK);
    EXPECT_EQ(in.inflated(), plain.size());

    Inflating_CDR short_declared(chars(compressed), compressed.size(), 4 + 4 * 4999, 64);
    std::vector<float> w{1.0f};
    EXPECT_THROW(demarshal(short_declared, w, 25), std::underflow_error);
    EXPECT_EQ(w, std::vector<float>{1.0f});
}

} // namespace
