// Load distributions of one lane and of all lanes: averaging, MP correction, strip
// factors and the stream forms.
#include "orv/orv_distribution.h"

#include "cdr_bytes.h"
#include "object_bytes.h"
#include "error_text.h"
#include "orv/orv_conf.h"
#include "orv/orv_marshal_demarshal.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::error_text;
using orv_test::hex;
using orv_test::object_bytes;
using orv_test::read_object;
using Values = ORV_Distribution::Values;

namespace {

ORV_Distribution dist(const Values& values)
{
    ORV_Distribution d;
    d.values = values;
    return d;
}

ORV_Distributions dists(const std::map<unsigned, Values>& lanes)
{
    ORV_Distributions d;
    for (const auto& [lane, values] : lanes)
        d.distributions[lane] = dist(values);
    return d;
}

std::map<unsigned, Values> lanes_of(const ORV_Distributions& d)
{
    std::map<unsigned, Values> out;
    for (const auto& [lane, distribution] : d.distributions)
        out[lane] = distribution.values;
    return out;
}

ORV_MP_Factors mp(const std::vector<std::string>& factor_lines, unsigned n = 1)
{
    ORV_Conf conf;
    std::vector<std::string> lines = {"[global]", "number_of_channels=" + std::to_string(n), "[factors]"};
    lines.insert(lines.end(), factor_lines.begin(), factor_lines.end());
    conf.object_lines(lines);
    ORV_MP_Factors f;
    f.conf(conf);
    return f;
}

ORV_Strip_Channels strips_of(const std::vector<ORV_Single_Strip_Channels>& s)
{
    ORV_Strip_Channels strips;
    strips.strips = s;
    return strips;
}

} // namespace

// ---------------------------------------------------------------------------------------
// One distribution

TEST(Distribution, AddToAverageSumsOrTakesOver)
{
    struct Step {
        Values added;
        bool first;
        Values expected; // the values afterwards
        bool throws;
    };
    const Step steps[] = {
        {{{0, 1}, {1, 3}}, false, {{0, 1}, {1, 3}}, false}, // an empty one takes the first over
        {{{0, 2}, {1, 1}}, false, {{0, 3}, {1, 4}}, false},
        {{{0, 2}, {2, 1}}, false, {{0, 3}, {1, 4}}, true}, // other channels: refused, unchanged
        {{{0, 2}, {2, 1}}, true, {{0, 2}, {2, 1}}, false},
    };
    ORV_Distribution d;
    for (const Step& s : steps) {
        const ORV_Distribution other = dist(s.added);
        if (s.throws)
            EXPECT_EQ(error_text<std::invalid_argument>([&] { d.add_to_average(&other, s.first); }),
                      "ORV_Distribution::add_to_average()");
        else
            d.add_to_average(&other, s.first);
        EXPECT_EQ(d.values, s.expected);
    }

    const ORV_MP_Factors factors;
    EXPECT_EQ(error_text<std::invalid_argument>([&] { d.add_to_average(&factors, true); }),
              "ORV_Distribution::add_to_average()");
    EXPECT_EQ(d.values, (Values{{0, 2}, {2, 1}}));
}

TEST(Distribution, MPCorrectionAndNormalisation)
{
    struct Case {
        const char* name;
        Values values;
        ORV_MP_Factors factors;
        bool normalise;
        Values expected;
    };
    const Case cases[] = {
        {"factor applied, global factor not", {{0, 2}, {1, 2}}, mp({"ch1_factor=1.5"}), false, {{0, 3}, {1, 2}}},
        {"then normalised", {{0, 2}, {1, 2}}, mp({"ch1_factor=1.5"}), true, {{0, 0.6f}, {1, 0.4f}}},
        {"factor of a channel it lacks", {{1, 2}}, mp({"ch1_factor=1.5"}), false, {{1, 2}}},
        {"default factors", {{0, 1}, {1, 3}}, ORV_MP_Factors(), true, {{0, 0.25f}, {1, 0.75f}}},
        {"sum zero stays as it is", {{0, 2}, {1, -2}}, ORV_MP_Factors(), true, {{0, 2}, {1, -2}}},
    };
    for (const Case& c : cases) {
        const Values got = dist(c.values).mp_corrected(c.factors, c.normalise);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (const auto& [channel, value] : c.expected)
            EXPECT_FLOAT_EQ(got.at(channel), value) << c.name << ", channel " << channel;
    }
}

TEST(Distribution, OlderStreams)
{
    // Two entries, then (version 12 only) a word that is dropped, then a marker the
    // next reader must find.
    const Bytes v12 = hex("02000000 00000000 0000803f 03000000 00004040 07000000 2a000000");
    ORV_Distribution d;
    ORV_Input_CDR in(reinterpret_cast<const char*>(v12.data()), v12.size());
    d.demarshal(in, 12);
    EXPECT_EQ(d.values, (Values{{0, 1}, {3, 3}}));
    unsigned marker = 0;
    ::demarshal(in, marker);
    EXPECT_EQ(marker, 42u);

    ORV_Distribution current;
    read_object(current, object_bytes(d), 25);
    EXPECT_EQ(current.values, d.values);

    EXPECT_EQ(error_text<std::invalid_argument>([&] { read_object(current, v12, 11); }),
              "ORV_Distribution::demarshal()");
    EXPECT_EQ(current.values, d.values);
}

// ---------------------------------------------------------------------------------------
// All lanes

TEST(Distributions, AddToAverageLaneByLane)
{
    const ORV_Distributions added = dists({{0, {{0, 1}, {1, 2}}}, {2, {{5, 4}}}});
    ORV_Distributions sum;
    sum.add_to_average(&added, false);
    EXPECT_EQ(lanes_of(sum), lanes_of(added));
    sum.add_to_average(&added, false);
    EXPECT_EQ(lanes_of(sum), (std::map<unsigned, Values>{{0, {{0, 2}, {1, 4}}}, {2, {{5, 8}}}}));

    // Lane 3 only here stays; a lane whose channels differ stops the sum there.
    sum.distributions[3] = dist({{1, 1}});
    const ORV_Distributions odd = dists({{0, {{0, 1}, {1, 1}}}, {2, {{6, 1}}}});
    EXPECT_EQ(error_text<std::invalid_argument>([&] { sum.add_to_average(&odd, false); }),
              "ORV_Distribution::add_to_average()");
    EXPECT_EQ(lanes_of(sum), (std::map<unsigned, Values>{{0, {{0, 3}, {1, 5}}}, {2, {{5, 8}}}, {3, {{1, 1}}}}));

    const ORV_Distribution one = dist({{0, 1}});
    EXPECT_EQ(error_text<std::invalid_argument>([&] { sum.add_to_average(&one, true); }),
              "ORV_Distributions::add_to_average()");
}

TEST(Distributions, StripFactorRowsSumToOne)
{
    const ORV_Distributions d =
        dists({{0, {{0, 1}, {1, 1}, {2, 2}}}, {1, {{0, 0.5f}, {1, 3}, {2, 0.25f}}}, {2, {{0, 9}}}});
    const ORV_Strip_Channels strips = strips_of({{{0, 100}, {1, 50}}, {{1, 50}, {2, 100}}});
    const auto rows = d.strip_factors(strips, ORV_MP_Factors());
    ASSERT_EQ(rows.size(), 2u); // one row per strip; lane 2 is not used
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        EXPECT_FLOAT_EQ(row[0] + row[1], 1.0f);
    }
    EXPECT_FLOAT_EQ(rows[0][0], 0.375f);
    EXPECT_FLOAT_EQ(rows[0][1], 0.625f);
}

TEST(Distributions, StripFactorsApplyTheMPFactorBeforeAndAfterNormalising)
{
    // Channel 0 has factor 2 over one channel: global factor 0.5. Corrected values
    // {2, 1} normalise to {2/3, 1/3}; the strips then weigh them by 2 * 0.5 and
    // 1 * 0.5: 2/3 and 1/6, scaled to a sum of 1.
    const ORV_Distributions d = dists({{0, {{0, 1}, {1, 1}}}, {1, {{0, 1}, {1, 1}}}});
    const auto rows = d.strip_factors(strips_of({{{0, 100}}, {{1, 100}}}), mp({"ch1_factor=2"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FLOAT_EQ(rows[0][0], 0.8f);
    EXPECT_FLOAT_EQ(rows[0][1], 0.2f);
}

TEST(Distributions, StripFactorEdgeCases)
{
    // No strips: no lane is looked up.
    EXPECT_TRUE(ORV_Distributions().strip_factors(ORV_Strip_Channels(), ORV_MP_Factors()).empty());

    // A strip without values gets 0; all zero stays all zero.
    const ORV_Distributions d = dists({{0, {{0, 1}}}, {1, {{5, 1}}}});
    const auto rows = d.strip_factors(strips_of({{{0, 100}}, {{3, 100}}}), ORV_MP_Factors());
    EXPECT_EQ(rows[0], (std::vector<float>{1, 0}));
    EXPECT_EQ(rows[1], (std::vector<float>{0, 0}));

    // Values summing to 0 are used as they are; the row is still scaled.
    const ORV_Distributions zero = dists({{0, {{0, 2}, {1, -2}}}, {1, {{0, 2}, {1, -2}}}});
    const auto scaled = zero.strip_factors(strips_of({{{0, 100}}, {{1, 50}}}), ORV_MP_Factors());
    EXPECT_EQ(scaled[0], (std::vector<float>{2, -1}));

    const ORV_Distributions lanes_1_2 = dists({{1, {{0, 1}}}, {2, {{0, 1}}}});
    EXPECT_EQ(error_text<std::invalid_argument>(
                  [&] { lanes_1_2.strip_factors(strips_of({{{0, 100}}, {{0, 100}}}), ORV_MP_Factors()); }),
              "ORV_Distributions::strip_factors()");
}

TEST(Distributions, StreamForm)
{
    ORV_Distributions d = dists({{1, {{0, 0.5f}}}});
    d.set_filename("avg.txt");
    const Bytes expected = hex("01000000 01000000 01000000 00000000 0000003f 09000000 6176672e6469737473");
    EXPECT_EQ(object_bytes(d), expected);

    ORV_Distributions back = dists({{7, {{7, 7}}}});
    read_object(back, expected, 25);
    EXPECT_EQ(lanes_of(back), lanes_of(d));
    EXPECT_EQ(back.filename(), "avg.dists");

    // Before version 9 there is no file name; the member keeps its value.
    ORV_Distributions old;
    old.set_filename("kept");
    read_object(old, hex("00000000"), 8);
    EXPECT_TRUE(old.distributions.empty());
    EXPECT_EQ(old.filename(), "kept.dists");

    // An empty set: a zero count and the name.
    EXPECT_EQ(object_bytes(ORV_Distributions()).size(), 8u);
}

TEST(Distributions, DamagedStreams)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::map<unsigned, Values> kept;
    };
    const Case cases[] = {
        {"no count", hex("0100"), {}},
        {"count beyond the bytes", hex("ffffffff 00000000"), {}},
        {"second lane cut short", hex("02000000 00000000 01000000 00000000 0000803f 01000000 05000000"),
         {{0, {{0, 1}}}}},
    };
    for (const Case& c : cases) {
        ORV_Distributions d;
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(d, c.bytes, 25); }),
                  "Invalid ACE_Message_Block contents")
            << c.name;
        EXPECT_EQ(lanes_of(d), c.kept) << c.name;
    }

    ORV_Distributions d;
    EXPECT_EQ(error_text<std::invalid_argument>([&] { read_object(d, hex("01000000 00000000 00000000"), 11); }),
              "ORV_Distribution::demarshal()");
}

TEST(Distributions, FileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"avg.txt", "avg.dists"}, {"avg", "avg.dists"}, {"x.y.txt", "x.y.dists"}, {"out/a.b", "out/a.dists"}};
    for (const auto& [name, expected] : cases) {
        ORV_Distributions d;
        d.set_filename(name);
        EXPECT_EQ(d.filename(), expected) << name;
    }
    ORV_Distributions unnamed;
    unnamed.set_path("/data/x/2010-avg.dists");
    EXPECT_EQ(unnamed.filename(), "2010-avg.dists");
}
