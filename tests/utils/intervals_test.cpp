#include "utils/intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "error_text.h"
#include "interval_test_support.h"

using namespace interval_test;

using orv_test::error_text;

namespace {

using U = unsigned;
using UPairs = Pairs<unsigned>;

// Whole-number cases are run for both element types.
template <class T>
Pairs<T> as(const UPairs& pairs)
{
    Pairs<T> out;
    for (const auto& [l, r] : pairs)
        out.emplace_back(T(l), T(r));
    return out;
}

template <class T>
class IntervalsBoth : public ::testing::Test {};
using ElementTypes = ::testing::Types<float, unsigned>;
TYPED_TEST_SUITE(IntervalsBoth, ElementTypes);

// ---------------------------------------------------------------- single intervals

TEST(Intrvl, ConstructionRaisesTheRightEndToTheLeft)
{
    EXPECT_EQ(Intrvl<U>(7, 3).l(), 7u);
    EXPECT_EQ(Intrvl<U>(7, 3).r(), 7u);
    EXPECT_EQ(Intrvl<float>(2.5f, -1.0f).r(), 2.5f);
    EXPECT_EQ(Intrvl<U>().l(), 0u);
    EXPECT_EQ(Intrvl<U>().r(), 0u);
}

TEST(Intrvl, RelationsBetweenTwoIntervals)
{
    struct Case {
        U al, ar, bl, br;
        bool overlaps, touches, before;
    } cases[] = {
        {0, 5, 3, 8, true, false, false},   // shared stretch
        {0, 5, 5, 8, false, true, false},   // common end point only
        {5, 8, 0, 5, false, true, false},   // the same, other way round
        {0, 5, 6, 8, false, false, true},   // gap of one
        {6, 8, 0, 5, false, false, false},  // after
        {0, 10, 4, 4, false, false, false}, // a point inside has no positive overlap
        {4, 4, 4, 9, false, true, false},   // a point at the start touches
        {0, 10, 2, 3, true, false, false},  // nested
    };
    for (const auto& c : cases) {
        const Intrvl<U> a(c.al, c.ar), b(c.bl, c.br);
        SCOPED_TRACE(testing::Message() << "[" << c.al << ", " << c.ar << "] vs [" << c.bl << ", " << c.br << "]");
        EXPECT_EQ(a.overlaps(b), c.overlaps);
        EXPECT_EQ(b.overlaps(a), c.overlaps);
        EXPECT_EQ(a.touches(b), c.touches);
        EXPECT_EQ(a < b, c.before);
    }
}

TEST(Intrvl, ZeroLengthCountsAsEmpty)
{
    EXPECT_TRUE(Intrvl<U>(4, 4).empty());
    EXPECT_EQ(Intrvl<U>(4, 4).length(), 0u);
    EXPECT_FALSE(Intrvl<U>(4, 5).empty());
    EXPECT_EQ(Intrvl<U>(2, 5).length(), 3u);
    EXPECT_FLOAT_EQ(Intrvl<float>(0.25f, 1.0f).length(), 0.75f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(stored_set<float>({{nan, 3.0f}})[0].empty());
}

TEST(Intrvl, MiddleTruncatesAndWrapsForUnsigned)
{
    EXPECT_EQ(Intrvl<U>(3, 6).middle(), 4u);
    EXPECT_FLOAT_EQ(Intrvl<float>(3, 6).middle(), 4.5f);
    // The sum is taken in 32 bits: (2^32 - 2) / 2.
    EXPECT_EQ(Intrvl<U>(0xFFFFFFFFu, 0xFFFFFFFFu).middle(), 0x7FFFFFFFu);
}

TEST(Intrvl, ClosedAndRightOpenMembership)
{
    const Intrvl<U> x(1, 5);
    EXPECT_TRUE(x.contains(5));
    EXPECT_FALSE(x.contains_right_open(5));
    EXPECT_TRUE(x.contains(1));
    EXPECT_TRUE(x.contains_right_open(1));
    EXPECT_FALSE(x.contains(0));
    EXPECT_FALSE(x.contains(6));
}

TEST(Intrvl, IntersectJoinAndIntersection)
{
    Intrvl<U> a(0, 10);
    a.intersect(Intrvl<U>(5, 20));
    EXPECT_EQ(a.l(), 5u);
    EXPECT_EQ(a.r(), 10u);

    // Disjoint: a zero-length interval at the larger left end.
    const Intrvl<U> gap = intersection(Intrvl<U>(0, 3), Intrvl<U>(5, 8));
    EXPECT_EQ(gap.l(), 5u);
    EXPECT_EQ(gap.r(), 5u);

    Intrvl<U> hull(5, 8);
    hull.join(Intrvl<U>(0, 3));
    EXPECT_EQ(hull.l(), 0u);
    EXPECT_EQ(hull.r(), 8u);
}

TEST(Intrvl, UnsignedShiftBelowZeroWraps)
{
    Intrvl<U> x(3, 5);
    x -= 4;
    EXPECT_EQ(x.l(), 0xFFFFFFFFu);
    EXPECT_EQ(x.r(), 0xFFFFFFFFu);

    Intrvl<float> f(1.0f, 2.0f);
    f += 0.5f;
    EXPECT_EQ(f.l(), 1.5f);
    EXPECT_EQ(f.r(), 2.5f);
}

TEST(Intrvl, WidenedGrowsShortIntervalsAboutTheirMiddle)
{
    const Intrvl<float> w = Intrvl<float>(0.0f, 0.5f).widened(2.0f);
    EXPECT_EQ(w.l(), -0.75f);
    EXPECT_EQ(w.r(), 1.25f);
    const Intrvl<float> wide = Intrvl<float>(0.0f, 3.0f).widened(2.0f);
    EXPECT_EQ(wide.l(), 0.0f);
    EXPECT_EQ(wide.r(), 3.0f);
}

// ---------------------------------------------------------------- add and normalise

TYPED_TEST(IntervalsBoth, AddMergesOnOverlapAndTouchOnly)
{
    using T = TypeParam;
    struct Case {
        const char* what;
        UPairs added, expected;
    } cases[] = {
        {"gap of one whole number", {{3, 5}, {6, 8}}, {{3, 5}, {6, 8}}},
        {"touching", {{3, 5}, {5, 8}}, {{3, 8}}},
        {"covering two members", {{3, 5}, {6, 8}, {2, 9}}, {{2, 9}}},
        {"bridging three members", {{0, 2}, {5, 6}, {9, 10}, {2, 9}}, {{0, 10}}},
        {"before all members", {{5, 6}, {8, 9}, {1, 2}}, {{1, 2}, {5, 6}, {8, 9}}},
        {"into a gap", {{0, 2}, {8, 9}, {4, 5}}, {{0, 2}, {4, 5}, {8, 9}}},
        {"overlapping the last", {{0, 2}, {8, 9}, {7, 12}}, {{0, 2}, {7, 12}}},
        {"zero length into an empty set", {{4, 4}}, {{4, 4}}},
        {"zero length appended after the last", {{1, 2}, {4, 4}}, {{1, 2}, {4, 4}}},
        {"zero length dropped by a later insert", {{4, 4}, {1, 2}}, {{1, 2}}},
        {"zero length inside a member", {{0, 9}, {12, 14}, {3, 3}}, {{0, 9}, {12, 14}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(members(added_set<T>(as<T>(c.added))), as<T>(c.expected));
    }
}

TEST(Intervals, AddMergesFloatIntervals)
{
    EXPECT_EQ(members(added_set<float>({{0, 1}, {1, 2}})), (Pairs<float>{{0, 2}}));
    EXPECT_EQ(members(added_set<float>({{0, 1}, {2, 4}, {1.5f, 3}})), (Pairs<float>{{0, 1}, {1.5f, 4}}));
}

TEST(Intervals, MergeAddsEveryMemberOfTheOther)
{
    Intervals<U> a = added_set<U>({{0, 2}, {10, 12}});
    a.merge(added_set<U>({{2, 4}, {20, 22}, {6, 6}}));
    EXPECT_EQ(members(a), (UPairs{{0, 4}, {10, 12}, {20, 22}}));
    a.merge(a);
    EXPECT_EQ(members(a), (UPairs{{0, 4}, {10, 12}, {20, 22}}));
}

TYPED_TEST(IntervalsBoth, NormaliseSortsDropsEmptyAndMergesTouching)
{
    using T = TypeParam;
    // Stored members: unsorted, overlapping, touching, zero length and r below l.
    Intervals<T> set = stored_set<T>(as<T>({{5, 8}, {0, 3}, {3, 4}, {9, 9}, {7, 2}, {12, 15}, {14, 20}, {5, 6}}));
    set.normalise();
    EXPECT_EQ(members(set), as<T>({{0, 4}, {5, 8}, {12, 20}}));
}

TEST(Intervals, NormaliseDropsMembersWithEndsThatAreNotNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Intervals<float> set = stored_set<float>({{3, 4}, {nan, 2}, {0, nan}, {1, 2}, {nan, nan}});
    set.normalise();
    EXPECT_EQ(members(set), (Pairs<float>{{1, 2}, {3, 4}}));
}

// ---------------------------------------------------------------- set operations

TYPED_TEST(IntervalsBoth, ClipKeepsPositiveOverlapsOnly)
{
    using T = TypeParam;
    struct Case {
        UPairs set;
        U l, r;
        UPairs expected;
    } cases[] = {
        {{{0, 10}, {15, 30}}, 10, 20, {{15, 20}}}, // the first member only meets 10
        {{{0, 10}, {15, 30}}, 5, 40, {{5, 10}, {15, 30}}},
        {{{0, 10}}, 4, 4, {}},
        {{{0, 10}}, 20, 30, {}},
        {{}, 0, 10, {}},
    };
    for (const auto& c : cases) {
        Intervals<T> set = added_set<T>(as<T>(c.set));
        set.clip(Intrvl<T>(T(c.l), T(c.r)));
        EXPECT_EQ(members(set), as<T>(c.expected)) << "clip to [" << c.l << ", " << c.r << "]";
    }
}

TYPED_TEST(IntervalsBoth, SubtractKeepsTheEndsOfTheRemovedInterval)
{
    using T = TypeParam;
    const UPairs three = {{0, 10}, {20, 30}, {40, 50}};
    struct Case {
        UPairs set;
        U l, r;
        UPairs expected;
    } cases[] = {
        {{{0, 100}}, 20, 30, {{0, 20}, {30, 100}}},
        {{{0, 100}}, 40, 60, {{0, 40}, {60, 100}}},
        {three, 5, 25, {{0, 5}, {25, 30}, {40, 50}}},
        {three, 22, 25, {{0, 10}, {20, 22}, {25, 30}, {40, 50}}},
        {three, 5, 45, {{0, 5}, {45, 50}}},
        {three, 12, 18, three},             // in a gap
        {three, 12, 15, three},
        {three, 10, 20, three},             // touches two members only
        {three, 60, 70, three},             // beyond the last
        {three, 0, 50, {}},                 // everything
        {three, 0, 60, {}},
        {{{0, 10}}, 4, 4, {{0, 10}}},       // a single sample splits nothing
        {{{0, 10}}, 0, 4, {{4, 10}}},       // the left piece would be empty
        {{}, 0, 10, {}},
    };
    for (const auto& c : cases) {
        Intervals<T> set = added_set<T>(as<T>(c.set));
        set.subtract(Intrvl<T>(T(c.l), T(c.r)));
        EXPECT_EQ(members(set), as<T>(c.expected)) << "minus [" << c.l << ", " << c.r << "]";
    }
}

TYPED_TEST(IntervalsBoth, ComplementWithinARange)
{
    using T = TypeParam;
    struct Case {
        UPairs set;
        U l, r;
        UPairs expected;
    } cases[] = {
        {{{10, 20}, {50, 60}}, 0, 100, {{0, 10}, {20, 50}, {60, 100}}},
        {{}, 0, 100, {{0, 100}}},
        {{{0, 5}, {8, 9}}, 0, 20, {{5, 8}, {9, 20}}}, // no piece before a member at the start
        {{{7, 7}}, 0, 20, {{0, 20}}},                  // a single sample splits nothing
        {{{15, 20}}, 0, 20, {{0, 15}}},
        {{{0, 20}}, 0, 20, {}},
        {{{0, 5}, {30, 40}}, 10, 20, {{10, 20}}},      // members outside the range
        {{{0, 12}, {18, 40}}, 10, 20, {{12, 18}}},
        {{{20, 30}}, 0, 20, {{0, 20}}},                // touching the end only
        {{{0, 10}}, 5, 5, {}},                         // a point range that a member spans
        {{}, 5, 5, {{5, 5}}},                          // a point range with nothing to subtract
    };
    for (const auto& c : cases) {
        const Intervals<T> set = added_set<T>(as<T>(c.set));
        const Intervals<T> before = set;
        EXPECT_EQ(members(set.complement(Intrvl<T>(T(c.l), T(c.r)))), as<T>(c.expected))
            << "within [" << c.l << ", " << c.r << "]";
        EXPECT_EQ(members(set), members(before));
    }
}

TYPED_TEST(IntervalsBoth, IntersectKeepsPositiveOverlaps)
{
    using T = TypeParam;
    struct Case {
        UPairs a, b, expected;
    } cases[] = {
        {{{0, 10}}, {{10, 20}}, {}}, // touching only
        {{{0, 10}}, {{5, 5}}, {}},   // a single sample
        {{{0, 10}}, {{3, 4}, {6, 12}}, {{3, 4}, {6, 10}}},
        {{{0, 5}, {8, 20}}, {{3, 10}, {15, 30}}, {{3, 5}, {8, 10}, {15, 20}}},
        {{{0, 5}}, {}, {}},
        {{}, {{0, 5}}, {}},
    };
    for (const auto& c : cases) {
        Intervals<T> a = added_set<T>(as<T>(c.a));
        a.intersect(added_set<T>(as<T>(c.b)));
        EXPECT_EQ(members(a), as<T>(c.expected));
    }
    Intervals<T> self = added_set<T>(as<T>({{0, 5}, {8, 9}}));
    self.intersect(self);
    EXPECT_EQ(members(self), as<T>({{0, 5}, {8, 9}}));
}

TEST(Intervals, IntersectReadsStoredOverlappingMembersAsTheirUnion)
{
    Intervals<U> stored = stored_set<U>({{0, 10}, {5, 20}, {20, 25}});
    stored.intersect(Intervals<U>(Intrvl<U>(0, 30)));
    EXPECT_EQ(members(stored), (UPairs{{0, 25}}));

    Intervals<U> clipped = stored_set<U>({{12, 18}, {0, 10}});
    clipped.clip(Intrvl<U>(5, 15));
    EXPECT_EQ(members(clipped), (UPairs{{5, 10}, {12, 15}}));
}

TEST(Intervals, EnvelopeAndLength)
{
    const Intervals<U> none;
    EXPECT_EQ(none.envelope().l(), 0u);
    EXPECT_EQ(none.envelope().r(), 0u);
    EXPECT_EQ(none.length(false), 0u);
    EXPECT_EQ(none.length(true), 0u);

    const Intervals<U> two = added_set<U>({{0, 2}, {5, 6}});
    EXPECT_EQ(two.length(false), 3u);
    EXPECT_EQ(two.length(true), 6u);

    // A single-sample run appended at the end has length 0 but widens the envelope.
    const Intervals<U> runs = added_set<U>({{2, 5}, {9, 9}});
    EXPECT_EQ(runs.length(false), 3u);
    EXPECT_EQ(runs.length(true), 7u);
    EXPECT_EQ(runs.envelope().l(), 2u);
    EXPECT_EQ(runs.envelope().r(), 9u);

    EXPECT_FLOAT_EQ(added_set<float>({{0, 0.5f}, {1, 1.25f}}).length(false), 0.75f);
}

TEST(Intervals, WidenMergesMembersThatGrowIntoEachOther)
{
    const Intervals<float> apart = added_set<float>({{0, 0.5f}, {3, 3.5f}}).widen(2.0f);
    EXPECT_EQ(members(apart), (Pairs<float>{{-0.75f, 1.25f}, {2.25f, 4.25f}}));
    const Intervals<float> close = added_set<float>({{0, 0.5f}, {1.5f, 2}}).widen(2.0f);
    EXPECT_EQ(members(close), (Pairs<float>{{-0.75f, 2.75f}}));
    // A mark shorter than one sample covers one whole sample position after widening.
    EXPECT_EQ(members(added_set<float>({{10.2f, 10.25f}}).widen(1.0f)), (Pairs<float>{{9.725f, 10.725f}}));
}

TEST(Intervals, ShiftsMoveEveryMemberWithoutMerging)
{
    const Intervals<U> set = added_set<U>({{3, 5}, {10, 12}});
    const Intervals<U> moved = set + 2u;
    EXPECT_EQ(members(moved), (UPairs{{5, 7}, {12, 14}}));
    EXPECT_EQ(members(set), (UPairs{{3, 5}, {10, 12}}));

    // Below zero the first member wraps to the top; nothing is sorted or merged.
    Intervals<U> wrapped = added_set<U>({{2, 3}, {6, 8}});
    wrapped -= 4u;
    EXPECT_EQ(members(wrapped), (UPairs{{0xFFFFFFFEu, 0xFFFFFFFFu}, {2, 4}}));

    Intervals<float> f = added_set<float>({{1, 2}});
    f += 0.5f;
    f -= 2.0f;
    EXPECT_EQ(members(f), (Pairs<float>{{-0.5f, 0.5f}}));
}

TEST(Intervals, MembershipOfFloatSetsExcludesTheRightEnd)
{
    const Intervals<float> f = added_set<float>({{1, 5}, {7, 8}});
    const Intervals<U> u = added_set<U>({{1, 5}, {7, 8}});
    struct Case {
        float v;
        bool in_float, in_unsigned, right_open;
    } cases[] = {
        {1, true, true, true}, {5, false, true, false}, {6, false, false, false},
        {7, true, true, true}, {8, false, true, false}, {0, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.contains(c.v), c.in_float) << c.v;
        EXPECT_EQ(u.contains(U(c.v)), c.in_unsigned) << c.v;
        EXPECT_EQ(f.contains_right_open(c.v), c.right_open) << c.v;
        EXPECT_EQ(u.contains_right_open(U(c.v)), c.right_open) << c.v;
    }
    EXPECT_TRUE(f.contains(4.99f));
}

TEST(Intervals, AccessorsAndTheirErrors)
{
    const Intervals<U> set = added_set<U>({{3, 5}, {9, 12}});
    EXPECT_EQ(set.l(), 3u);
    EXPECT_EQ(set.r(), 12u);
    EXPECT_EQ(set[1].l(), 9u);
    EXPECT_EQ(set.size(), 2u);

    EXPECT_THROW((void)set[2], std::out_of_range);
    EXPECT_EQ(error_text<std::exception>([&] { (void)set[2]; }), "Intervals<T> operator[](const size_t&)");
    const Intervals<float> none;
    EXPECT_THROW((void)none.l(), std::underflow_error);
    EXPECT_THROW((void)none.r(), std::underflow_error);
    EXPECT_EQ(error_text<std::exception>([&] { (void)none.l(); }), "Intervals<T> l()");
    EXPECT_EQ(error_text<std::exception>([&] { (void)none.r(); }), "Intervals<T> r()");

    Intervals<U> cleared = set;
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    // The one-interval constructor keeps the interval as it is.
    EXPECT_EQ(members(Intervals<U>(Intrvl<U>(4, 4))), (UPairs{{4, 4}}));
}

// ---------------------------------------------------------------- CDR form

TEST(IntervalsCdr, WrittenAsCountAndPairs)
{
    ACE_OutputCDR out;
    marshal(out, added_set<U>({{3, 5}, {9, 12}}));
    EXPECT_EQ(bytes_of(out), std::string("\x02\0\0\0\x03\0\0\0\x05\0\0\0\x09\0\0\0\x0c\0\0\0", 20));

    ACE_OutputCDR fout;
    marshal(fout, added_set<float>({{0.5f, 1.0f}}));
    EXPECT_EQ(bytes_of(fout), std::string("\x01\0\0\0\0\0\0\x3f\0\0\x80\x3f", 12));

    ACE_OutputCDR one;
    Intrvl<float>(0.5f, 1.0f).marshal(one);
    EXPECT_EQ(bytes_of(one), std::string("\0\0\0\x3f\0\0\x80\x3f", 8));
}

TEST(IntervalsCdr, ReadBackExactlyAsStored)
{
    // Members that normalisation would merge, drop or reorder come back unchanged.
    const Pairs<U> stored = {{5, 8}, {0, 3}, {3, 4}, {9, 9}, {7, 2}};
    const Intervals<U> original = stored_set<U>(stored);
    ASSERT_EQ(members(original), stored);

    ACE_OutputCDR out;
    out.write_octet(7); // the count is aligned from the stream's start
    ASSERT_TRUE(marshal(out, original));
    ASSERT_TRUE(marshal(out, added_set<float>({{0.25f, 1.5f}, {4, 4}})));
    EXPECT_EQ(bytes_of(out).size(), 4u + 4 + 5 * 8 + 4 + 2 * 8);

    CdrInput in(bytes_of(out));
    ACE_CDR::Octet octet = 0;
    in.cdr().read_octet(octet);
    Intervals<U> back = added_set<U>({{100, 200}});
    Intervals<float> fback;
    EXPECT_TRUE(demarshal(in.cdr(), back, 25u));
    EXPECT_TRUE(demarshal(in.cdr(), fback));
    EXPECT_EQ(members(back), stored);
    EXPECT_EQ(members(fback), (Pairs<float>{{0.25f, 1.5f}, {4, 4}}));
    EXPECT_EQ(in.cdr().length(), 0u);

    Intrvl<U> x;
    CdrInput pair(std::string("\x07\0\0\0\x03\0\0\0", 8));
    EXPECT_TRUE(demarshal(pair.cdr(), x));
    EXPECT_EQ(x.l(), 7u);
    EXPECT_EQ(x.r(), 3u); // as stored
}

TEST(IntervalsCdr, CountsTheStreamCannotSupplyThrow)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no count", std::string()},
        {"half a count", std::string("\x01\0", 2)},
        {"count 1, no members", std::string("\x01\0\0\0", 4)},
        {"count 2, one member", std::string("\x02\0\0\0\x01\0\0\0\x02\0\0\0", 12)},
        {"count 1, half a member", std::string("\x01\0\0\0\x01\0\0\0", 8)},
        {"huge count", std::string("\xff\xff\xff\xff\x01\0\0\0\x02\0\0\0", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CdrInput in(c.bytes);
        Intervals<float> set = added_set<float>({{1, 2}});
        try {
            set.demarshal(in.cdr());
            ADD_FAILURE() << "no exception";
        } catch (const std::underflow_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid ACE_Message_Block contents");
        }
        EXPECT_EQ(members(set), (Pairs<float>{{1, 2}}));
    }
}

TEST(IntervalsCdr, AStreamThatFailedBeforeTheCountThrows)
{
    // Four bytes: a count of 0 is there, but an earlier read of 8 bytes failed.
    CdrInput in(std::string("\0\0\0\0", 4));
    ACE_CDR::ULongLong big = 0;
    EXPECT_FALSE(in.cdr().read_ulonglong(big));
    Intervals<U> set = added_set<U>({{1, 2}});
    EXPECT_THROW(set.demarshal(in.cdr()), std::underflow_error);
    EXPECT_EQ(set.size(), 1u);
}

} // namespace
