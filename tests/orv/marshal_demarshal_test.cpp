#include "orv/orv_marshal_demarshal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "allocation_limit.h"
#include "cdr_bytes.h"

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::hex;
using orv_test::to_hex;

namespace {

// Types declared after the marshalling header, with the kinds of readers and
// writers other units give their own types.
namespace later {

// Free writer and versioned reader (like an interval set).
struct Span {
    unsigned l = 0, r = 0;
    unsigned seen_version = 0;
    bool operator<(const Span& o) const { return l < o.l; }
};
bool marshal(ACE_OutputCDR& cdr, const Span& s)
{
    ::marshal(cdr, s.l);
    return ::marshal(cdr, s.r);
}
void demarshal(ACE_InputCDR& cdr, Span& s, const unsigned& version)
{
    ::demarshal(cdr, s.l);
    ::demarshal(cdr, s.r);
    s.seen_version = version;
}

// Free writer and a reader without version (like a time stamp).
struct Stamp {
    int sec = 0, usec = 0;
};
bool marshal(ACE_OutputCDR& cdr, const Stamp& s)
{
    ::marshal(cdr, s.sec);
    return ::marshal(cdr, s.usec);
}
bool demarshal(ACE_InputCDR& cdr, Stamp& s)
{
    ::demarshal(cdr, s.sec);
    return ::demarshal(cdr, s.usec);
}

// Member writer and reader (like every object class).
struct Probe {
    float value = 0;
    unsigned seen_version = 0;
    void marshal(ACE_OutputCDR& cdr) const { ::marshal(cdr, value); }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version)
    {
        ::demarshal(cdr, value, version);
        seen_version = version;
    }
};

} // namespace later

// Reads `bytes` through an input stream that starts on an aligned address.
struct Reader {
    explicit Reader(const Bytes& bytes) : data(bytes), cdr(reinterpret_cast<const char*>(data.data()), data.size()) {}
    Bytes data;
    ORV_Input_CDR cdr;
};

struct FixtureCase {
    const char* name;
    std::function<void(ACE_OutputCDR&)> write;     // through the marshal helpers
    std::function<void(ACE_OutputCDR&)> write_ace; // the same sequence with ACE's own calls
    const char* bytes;
    std::function<bool(ACE_InputCDR&)> read_back;  // true when the values come back
};

void ace_string(ACE_OutputCDR& cdr, const std::string& s)
{
    cdr.write_long(static_cast<ACE_CDR::Long>(s.size()));
    cdr.write_char_array(s.data(), static_cast<ACE_CDR::ULong>(s.size()));
}

const FixtureCase fixture_cases[] = {
    {"empty string", [](auto& c) { marshal(c, std::string()); },
     [](auto& c) { c.write_long(0); }, "00000000",
     [](auto& c) { std::string s = "x"; demarshal(c, s); return s.empty(); }},
    {"string abc then unsigned", [](auto& c) { marshal(c, std::string("abc")); marshal(c, 7u); },
     [](auto& c) { ace_string(c, "abc"); c.write_ulong(7); }, "03000000 616263 00 07000000",
     [](auto& c) {
         std::string s;
         unsigned u = 0;
         demarshal(c, s);
         demarshal(c, u);
         return s == "abc" && u == 7;
     }},
    {"bool then unsigned", [](auto& c) { marshal(c, true); marshal(c, 0x01020304u); },
     [](auto& c) { c.write_boolean(true); c.write_ulong(0x01020304); }, "01 000000 04030201",
     [](auto& c) {
         bool b = false;
         unsigned u = 0;
         demarshal(c, b);
         demarshal(c, u);
         return b && u == 0x01020304;
     }},
    {"float after a 5-byte string", [](auto& c) { marshal(c, std::string("hello")); marshal(c, 1.0f); },
     [](auto& c) { ace_string(c, "hello"); c.write_float(1.0f); }, "05000000 68656c6c6f 000000 0000803f",
     [](auto& c) {
         std::string s;
         float f = 0;
         demarshal(c, s);
         demarshal(c, f);
         return s == "hello" && f == 1.0f;
     }},
    {"signed int and short and double", [](auto& c) { marshal(c, short(-2)); marshal(c, -5); marshal(c, true); marshal(c, 0.5); },
     [](auto& c) { c.write_short(-2); c.write_long(-5); c.write_boolean(true); c.write_double(0.5); },
     "feff 0000 fbffffff 01 00000000000000 000000000000e03f",
     [](auto& c) {
         short s = 0;
         int i = 0;
         bool b = false;
         double d = 0;
         demarshal(c, s);
         demarshal(c, i);
         demarshal(c, b);
         demarshal(c, d);
         return s == -2 && i == -5 && b && d == 0.5;
     }},
    {"empty vector", [](auto& c) { marshal(c, std::vector<float>()); },
     [](auto& c) { c.write_ulong(0); }, "00000000",
     [](auto& c) { std::vector<float> v{1, 2}; demarshal(c, v, 25); return v.empty(); }},
    {"float vector after a bool", [](auto& c) { marshal(c, false); marshal(c, std::vector<float>{1.5f, -2.0f}); },
     [](auto& c) { c.write_boolean(false); c.write_ulong(2); c.write_float(1.5f); c.write_float(-2.0f); },
     "00 000000 02000000 0000c03f 000000c0",
     [](auto& c) {
         bool b = true;
         std::vector<float> v;
         demarshal(c, b);
         demarshal(c, v, 25);
         return !b && v == std::vector<float>{1.5f, -2.0f};
     }},
    {"set in ascending order", [](auto& c) { marshal(c, std::set<unsigned>{9, 1}); },
     [](auto& c) { c.write_ulong(2); c.write_ulong(1); c.write_ulong(9); }, "02000000 01000000 09000000",
     [](auto& c) { std::set<unsigned> s{4}; demarshal(c, s, 25); return s == std::set<unsigned>{1, 9}; }},
    {"vector of strings", [](auto& c) { marshal(c, std::vector<std::string>{"a", "", "xyz"}); },
     [](auto& c) { c.write_ulong(3); ace_string(c, "a"); ace_string(c, ""); ace_string(c, "xyz"); },
     "03000000 01000000 61 000000 00000000 03000000 78797a",
     [](auto& c) {
         std::vector<std::string> v;
         demarshal(c, v, 25);
         return v == std::vector<std::string>{"a", "", "xyz"};
     }},
    {"map of string to pair of bool and float",
     [](auto& c) { marshal(c, std::map<std::string, std::pair<bool, float>>{{"b", {true, 2.0f}}, {"a", {false, 0.0f}}}); },
     [](auto& c) {
         c.write_ulong(2);
         ace_string(c, "a");
         c.write_boolean(false);
         c.write_float(0.0f);
         ace_string(c, "b");
         c.write_boolean(true);
         c.write_float(2.0f);
     },
     "02000000 01000000 61 00 0000 00000000 01000000 62 01 0000 00000040",
     [](auto& c) {
         std::map<std::string, std::pair<bool, float>> m{{"old", {true, 1}}};
         demarshal(c, m, 25);
         return m == std::map<std::string, std::pair<bool, float>>{{"a", {false, 0.0f}}, {"b", {true, 2.0f}}};
     }},
    {"nested pairs", [](auto& c) {
         marshal(c, std::make_pair(std::make_pair(std::string("s"), true),
                                   std::make_pair(std::make_pair(3u, 4u), std::make_pair(0.25f, 5u))));
     },
     [](auto& c) {
         ace_string(c, "s");
         c.write_boolean(true);
         c.write_ulong(3);
         c.write_ulong(4);
         c.write_float(0.25f);
         c.write_ulong(5);
     },
     "01000000 73 01 0000 03000000 04000000 0000803e 05000000",
     [](auto& c) {
         std::pair<std::pair<std::string, bool>, std::pair<std::pair<unsigned, unsigned>, std::pair<float, unsigned>>> p;
         demarshal(c, p, 25);
         return p.first.first == "s" && p.first.second && p.second.first == std::make_pair(3u, 4u) &&
                p.second.second == std::make_pair(0.25f, 5u);
     }},
};

TEST(CdrFixtures, HelpersWriteWhatAceWritesAndReadItBack)
{
    for (const auto& t : fixture_cases) {
        SCOPED_TRACE(t.name);
        ORV_Output_CDR ours;
        t.write(ours);
        ORV_Output_CDR ace;
        t.write_ace(ace);
        const Bytes expected = hex(t.bytes);
        EXPECT_EQ(to_hex(cdr_bytes(ours)), to_hex(expected));
        EXPECT_EQ(to_hex(cdr_bytes(ace)), to_hex(expected));

        Reader r(expected);
        EXPECT_TRUE(t.read_back(r.cdr));
        EXPECT_TRUE(r.cdr.good_bit());
        EXPECT_EQ(r.cdr.length(), 0u) << "every byte consumed";
    }
}

// Pads stay zero and offsets keep counting from the first byte when the stream
// grows over several blocks.
TEST(CdrStreams, AlignmentAndZeroPadsSurviveGrowth)
{
    ORV_Output_CDR cdr;
    const int n = 500;
    for (int i = 0; i < n; ++i) {
        marshal(cdr, true);
        marshal(cdr, double(i));
    }
    const Bytes bytes = cdr_bytes(cdr);
    ASSERT_EQ(bytes.size(), size_t(16 * n));
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* rec = bytes.data() + 16 * i;
        ASSERT_EQ(rec[0], 1) << i;
        for (int k = 1; k < 8; ++k)
            ASSERT_EQ(rec[k], 0) << "pad of record " << i;
        double d;
        std::memcpy(&d, rec + 8, 8);
        ASSERT_EQ(d, double(i));
    }
}

TEST(CdrStreams, InputAlignsFromItsFirstByteWhateverTheAddress)
{
    ORV_Output_CDR out;
    marshal(out, std::string("abcde"));
    marshal(out, std::vector<float>{0.5f, 7.0f});
    marshal(out, 2.5);
    const Bytes bytes = cdr_bytes(out);
    for (size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        std::vector<char> buf(bytes.size() + 16);
        char* at = buf.data() + (8 - reinterpret_cast<std::uintptr_t>(buf.data()) % 8) % 8 + shift;
        std::memcpy(at, bytes.data(), bytes.size());
        ORV_Input_CDR in(at, bytes.size());
        std::string s;
        std::vector<float> v;
        double d = 0;
        demarshal(in, s);
        demarshal(in, v, 25);
        demarshal(in, d);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(s, "abcde");
        EXPECT_EQ(v, (std::vector<float>{0.5f, 7.0f}));
        EXPECT_EQ(d, 2.5);
    }
}

TEST(CdrStreams, LargeBulkVectorsRoundTrip)
{
    std::vector<float> f(100003);
    std::vector<unsigned> u(77777);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = float(i) * 0.25f - 1000.0f;
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = unsigned(i * 2654435761u);
    ORV_Output_CDR out;
    marshal(out, std::string("x"));
    marshal(out, f);
    marshal(out, true);
    marshal(out, u);
    const Bytes bytes = cdr_bytes(out);
    ASSERT_EQ(bytes.size(), 8 + 4 + 4 * f.size() + 4 + 4 + 4 * u.size());

    Reader r(bytes);
    std::string s;
    std::vector<float> f2;
    bool b = false;
    std::vector<unsigned> u2;
    demarshal(r.cdr, s);
    demarshal(r.cdr, f2, 25);
    demarshal(r.cdr, b);
    demarshal(r.cdr, u2, 25);
    EXPECT_TRUE(r.cdr.good_bit());
    EXPECT_EQ(f2, f);
    EXPECT_TRUE(b);
    EXPECT_EQ(u2, u);
}

// --- readers ---------------------------------------------------------------

TEST(CdrReaders, ContainersTakeExactlyWhatTheStreamHolds)
{
    ORV_Output_CDR out;
    marshal(out, std::vector<unsigned>{10, 20});
    marshal(out, std::map<unsigned, float>{{1, 1.0f}});
    Reader r(cdr_bytes(out));

    std::vector<unsigned> v{1, 2, 3, 4, 5};
    demarshal(r.cdr, v, 25);
    EXPECT_EQ(v, (std::vector<unsigned>{10, 20}));

    std::map<unsigned, float> m{{7, 7.0f}, {8, 8.0f}};
    demarshal(r.cdr, m, 25);
    EXPECT_EQ(m, (std::map<unsigned, float>{{1, 1.0f}}));
}

TEST(CdrReaders, RepeatedMapKeyKeepsTheLaterValue)
{
    Reader r(hex("02000000 05000000 0000803f 05000000 00000040"));
    std::map<unsigned, float> m;
    demarshal(r.cdr, m, 25);
    EXPECT_TRUE(r.cdr.good_bit());
    EXPECT_EQ(m, (std::map<unsigned, float>{{5, 2.0f}}));
}

TEST(CdrReaders, AnyNonZeroOctetIsTrueAndStringsKeepTheirNulBytes)
{
    Reader r(hex("02 000000 03000000 610062"));
    bool b = false;
    std::string s;
    demarshal(r.cdr, b);
    demarshal(r.cdr, s);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, std::string("a\0b", 3));
}

// What each reader does on a stream that ends before its count.
TEST(CdrReaders, ShortStreamBeforeTheCount)
{
    const Bytes two_bytes = hex("0100");

    {
        Reader r(two_bytes);
        std::vector<float> v{1, 2};
        try {
            demarshal(r.cdr, v, 25);
            ADD_FAILURE() << "vector reader did not throw";
        } catch (const std::underflow_error& e) {
            EXPECT_STREQ(e.what(), "Invalid ACE_Message_Block contents");
        }
        EXPECT_EQ(v, (std::vector<float>{1, 2}));
    }
    {
        Reader r(two_bytes);
        std::set<std::string> s{"kept"};
        EXPECT_THROW(demarshal(r.cdr, s, 25), std::underflow_error);
        EXPECT_EQ(s, std::set<std::string>{"kept"});
    }
    {
        Reader r(two_bytes);
        std::map<std::string, unsigned> m{{"gone", 1}};
        EXPECT_NO_THROW(demarshal(r.cdr, m, 25));
        EXPECT_FALSE(r.cdr.good_bit());
        EXPECT_TRUE(m.empty());
    }
    {
        Reader r(two_bytes);
        std::string s = "kept";
        unsigned u = 9;
        EXPECT_FALSE(demarshal(r.cdr, s));
        EXPECT_FALSE(demarshal(r.cdr, u));
        EXPECT_EQ(s, "kept");
        EXPECT_EQ(u, 9u);
    }
}

// A failed read is remembered: later reads that find their bytes still read
// them, but the stream stays failed, and the next vector count throws.
TEST(CdrReaders, FailureIsSticky)
{
    Reader r(hex("01000000 02000000 00000000"));
    unsigned u = 0;
    EXPECT_TRUE(demarshal(r.cdr, u));
    double d = 0;
    EXPECT_FALSE(demarshal(r.cdr, d)) << "the double would end past the last byte";
    EXPECT_FALSE(demarshal(r.cdr, u));
    EXPECT_EQ(u, 2u) << "a later read that finds its bytes still reads them";
    std::vector<unsigned> v{3};
    EXPECT_THROW(demarshal(r.cdr, v, 25), std::underflow_error);
    EXPECT_EQ(v, std::vector<unsigned>{3});
}

// Counts beyond the bytes left fail without a large allocation (the sanitizer
// build would report a request of many gigabytes).
TEST(CdrReaders, HugeCountsFailWithoutAllocating)
{
    const Bytes huge_count = hex("ffffffff 01020304 05060708");
    {
        Reader r(huge_count);
        std::vector<float> v;
        EXPECT_THROW(demarshal(r.cdr, v, 25), std::underflow_error);
        EXPECT_FALSE(r.cdr.good_bit());
    }
    {
        Reader r(huge_count);
        std::vector<std::vector<std::string>> v;
        EXPECT_THROW(demarshal(r.cdr, v, 25), std::underflow_error);
    }
    {
        Reader r(huge_count);
        std::map<unsigned, std::string> m;
        EXPECT_NO_THROW(demarshal(r.cdr, m, 25));
        EXPECT_FALSE(r.cdr.good_bit());
        EXPECT_TRUE(m.empty());
    }
    const char* const bad_strings[] = {"ffffff7f 6162", "ffffffff 6162", "03000000 6162"};
    for (const char* bytes : bad_strings) {
        SCOPED_TRACE(bytes);
        Reader r(hex(bytes));
        std::string s = "kept";
        EXPECT_FALSE(demarshal(r.cdr, s));
        EXPECT_FALSE(r.cdr.good_bit());
        EXPECT_EQ(s, "kept");
    }
    {
        // Elements of a class type: a count the bytes could hold, whose first
        // element already fails, allocates nothing for the rest.
        Bytes bytes = hex("a0860100 ffffff7f"); // 100000 elements
        bytes.resize(1 << 20);
        Reader r(bytes);
        std::vector<std::pair<std::string, later::Probe>> v;
        orv_test::Allocation_Limit limit(64 << 10);
        EXPECT_NO_THROW(demarshal(r.cdr, v, 25));
        EXPECT_FALSE(r.cdr.good_bit());
    }
    {
        // A count that fits the bytes as far as the check can tell, with the
        // elements then running out, still only fails the stream.
        Reader r(hex("03000000 01000000 61 000000 05000000"));
        std::vector<std::string> v;
        EXPECT_NO_THROW(demarshal(r.cdr, v, 25));
        EXPECT_FALSE(r.cdr.good_bit());
    }
    {
        // One double counted, its bytes cut by the pad before it.
        Reader r(hex("01000000 00000000 0000f03f"));
        std::vector<double> v;
        EXPECT_NO_THROW(demarshal(r.cdr, v, 25));
        EXPECT_FALSE(r.cdr.good_bit());
    }
}

// Elements of types declared after the templates are found by name, and every
// element, key and value receives the format version.
TEST(CdrTemplates, ElementsOfLaterTypesAndTheVersionReachThem)
{
    using later::Probe;
    using later::Span;
    using later::Stamp;
    std::vector<std::pair<std::string, std::map<unsigned, Probe>>> probes{
        {"p", {{1, Probe{1.5f}}, {2, Probe{2.5f}}}}};
    std::set<Span> spans{{1, 2}, {5, 9}};
    std::vector<Stamp> stamps{{10, 20}, {-1, 999999}};

    ORV_Output_CDR out;
    marshal(out, probes);
    marshal(out, spans);
    marshal(out, stamps);
    marshal(out, Probe{4.0f});

    Reader r(cdr_bytes(out));
    decltype(probes) probes2;
    std::set<Span> spans2;
    std::vector<Stamp> stamps2;
    Probe single;
    demarshal(r.cdr, probes2, 17);
    demarshal(r.cdr, spans2, 18);
    demarshal(r.cdr, stamps2, 19);
    demarshal(r.cdr, single, 20);
    ASSERT_TRUE(r.cdr.good_bit());
    EXPECT_EQ(r.cdr.length(), 0u);

    ASSERT_EQ(probes2.size(), 1u);
    EXPECT_EQ(probes2[0].first, "p");
    ASSERT_EQ(probes2[0].second.size(), 2u);
    for (const auto& [key, probe] : probes2[0].second) {
        EXPECT_EQ(probe.value, key + 0.5f);
        EXPECT_EQ(probe.seen_version, 17u);
    }
    ASSERT_EQ(spans2.size(), 2u);
    EXPECT_EQ(spans2.rbegin()->r, 9u);
    for (const auto& s : spans2)
        EXPECT_EQ(s.seen_version, 18u);
    ASSERT_EQ(stamps2.size(), 2u);
    EXPECT_EQ(stamps2[1].sec, -1);
    EXPECT_EQ(stamps2[1].usec, 999999);
    EXPECT_EQ(single.value, 4.0f);
    EXPECT_EQ(single.seen_version, 20u);
}

TEST(CdrTemplates, BoolVectorsRoundTrip)
{
    const std::vector<bool> v{true, false, true};
    ORV_Output_CDR out;
    marshal(out, v);
    EXPECT_EQ(to_hex(cdr_bytes(out)), to_hex(hex("03000000 010001")));
    Reader r(cdr_bytes(out));
    std::vector<bool> back;
    demarshal(r.cdr, back, 25);
    EXPECT_EQ(back, v);
}

} // namespace
