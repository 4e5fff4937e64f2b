#include "orv/orv_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "object_bytes.h"
#include "stream_builder.h"

using orv_test::Bytes;
using orv_test::error_text;
using orv_test::object_bytes;
using orv_test::read_object;
using orv_test::Stream_Builder;

namespace {

using Bins = std::map<unsigned, unsigned>;
using Floats = std::vector<float>;

ORV_Histogram histogram(const float& width, const Bins& bins)
{
    ORV_Histogram h(width);
    h.bins() = bins;
    return h;
}

// A histogram whose dense counts are the given values.
ORV_Histogram dense(const std::vector<unsigned>& counts)
{
    ORV_Histogram h(1.0f);
    for (unsigned i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            h.bins()[i] = counts[i];
    return h;
}

TEST(Histogram, AddCountsIntoTruncatedBins)
{
    ORV_Histogram h(0.5f);
    for (const float v : {0.0f, 0.49f, 0.5f, -0.2f, 2.75f})
        h.add(v, false);
    EXPECT_EQ(h.bins(), (Bins{{0, 2}, {1, 1}, {5, 1}}));
    EXPECT_EQ(h.total(), 4u);
    EXPECT_EQ(h.bin_count(), 6u);
    EXPECT_EQ(h.count(1), 1.0f);
    EXPECT_EQ(h.count(3), 0.0f);

    // With the flag, a negative value truncates toward zero and wraps modulo 2^32;
    // a quotient that is no finite number counts in bin 0.
    ORV_Histogram n(1.0f);
    n.add(-0.5f, true);
    n.add(-2.5f, true);
    n.add(std::numeric_limits<float>::quiet_NaN(), false);
    n.add(std::numeric_limits<float>::infinity(), false);
    EXPECT_EQ(n.bins(), (Bins{{0, 3}, {4294967294u, 1}}));
}

TEST(Histogram, EmptyHistogram)
{
    const ORV_Histogram h(2.0f);
    EXPECT_TRUE(h.counts(0).empty());
    EXPECT_TRUE(h.counts(3).empty());
    EXPECT_TRUE(h.lines(false, false, 0).empty());
    EXPECT_EQ(h.levels(0), (Floats{0, 0, 0}));
    EXPECT_EQ(h.percentiles({0, 50, 100}), (Floats{0, 0, 0}));
    EXPECT_EQ(h.total(), 0u);
    EXPECT_EQ(h.bin_count(), 0u);
}

TEST(Histogram, Percentiles)
{
    const ORV_Histogram h = histogram(1.0f, {{0, 10}, {1, 10}});
    EXPECT_EQ(h.percentiles({25, 50, 0, 100, 49.9f}), (Floats{1, 2, 1, 2, 1}));
    // Gaps: the walk goes over the bins present.
    const ORV_Histogram gaps = histogram(0.5f, {{2, 1}, {7, 3}});
    EXPECT_EQ(gaps.percentiles({10, 30}), (Floats{3.5f, 4.0f}));
}

TEST(Histogram, Lines)
{
    const ORV_Histogram h = histogram(2.0f, {{0, 3}, {2, 1}});
    EXPECT_EQ(h.lines(false, false, 0), (std::vector<std::string>{"0\t3", "2\t0", "4\t1"}));

    const ORV_Histogram l = histogram(0.5f, {{0, 100}, {1, 1}, {3, 20}});
    EXPECT_EQ(l.lines(true, false, 0), (std::vector<std::string>{"0\t2", "0.5\t0", "1\t0", "1.5\t1.30103"}));
    EXPECT_EQ(l.lines(true, true, 0), (std::vector<std::string>{"0\t2", "0,5\t0", "1\t0", "1,5\t1,30103"}));
    // Smoothed counts: (3 + 3 + 0) / 3, (3 + 0 + 1) / 3, (0 + 1 + 1) / 3.
    EXPECT_EQ(h.lines(false, false, 1), (std::vector<std::string>{"0\t2", "2\t1.33333", "4\t0.666667"}));
}

TEST(Histogram, Levels)
{
    struct Case {
        const char* what;
        std::vector<unsigned> counts;
        Floats levels;
    };
    const std::vector<Case> cases = {
        {"valley then peak", {5, 3, 1, 2, 6, 9, 4}, {2, 3, 5}},
        {"leading zeros", {0, 0, 5, 3, 1, 2, 6, 9, 4}, {4, 5, 7}},
        {"only a falling slope", {9, 5, 3, 1}, {0, 0, 0}},
        {"equal maxima: the highest wins", {4, 1, 6, 2, 6}, {1, 1, 4}},
        {"equal rises: the first wins", {5, 1, 3, 5, 7, 9, 2}, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dense(c.counts).levels(0), c.levels);
    }
    // Levels are bin edges.
    ORV_Histogram wide = dense({5, 3, 1, 2, 6, 9, 4});
    wide = histogram(0.5f, wide.bins());
    EXPECT_EQ(wide.levels(0), (Floats{1.0f, 1.5f, 2.5f}));
}

TEST(Histogram, DenseViewsRefuseBinsNearTheTopOfTheRange)
{
    const ORV_Histogram far = histogram(1.0f, {{0, 1}, {4000000000u, 1}});
    EXPECT_EQ(error_text<std::length_error>([&] { far.counts(0); }), "ORV_Histogram::counts()");
    EXPECT_THROW(far.lines(false, false, 0), std::length_error);
    EXPECT_THROW(far.levels(0), std::length_error);
    // The sparse views still work.
    EXPECT_EQ(far.total(), 2u);
    EXPECT_EQ(far.percentiles({10}), (Floats{4000000000.0f}));
}

TEST(Histogram, StreamForm)
{
    ORV_Histogram h = histogram(0.25f, {{3, 7}, {1, 2}});
    h.set_path("a/b.histogram");
    const Bytes expected = Stream_Builder().f(0.25f).ul(2).ul(1).ul(2).ul(3).ul(7).bytes();
    EXPECT_EQ(object_bytes(h), expected);

    ORV_Histogram back = histogram(1.0f, {{9, 9}});
    read_object(back, expected);
    EXPECT_EQ(back.bin_width(), 0.25f);
    EXPECT_EQ(back.bins(), h.bins());

    const std::unique_ptr<ORV_Histogram> copy = h.copy();
    EXPECT_EQ(object_bytes(*copy), expected);
    EXPECT_EQ(copy->path(), "a/b.histogram");

    const std::unique_ptr<ORV_Object> created(h.create());
    EXPECT_EQ(object_bytes(static_cast<const ORV_Histogram&>(*created)), Stream_Builder().f(1.0f).ul(0).bytes());
    EXPECT_EQ(created->class_name(), "histogram");

    // A bin count the stream cannot back reads nothing and fails the stream.
    const Bytes lying = Stream_Builder().f(1.0f).ul(100000000).ul(1).ul(1).bytes();
    ORV_Histogram bad;
    ORV_Input_CDR in(reinterpret_cast<const char*>(lying.data()), lying.size());
    bad.demarshal(in, 25);
    EXPECT_FALSE(in.good_bit());
    EXPECT_TRUE(bad.bins().empty());
}

} // namespace
