// Strip channels, multiple-presence factors and dated multiple-presence factors.
#include "orv/orv_distribution.h"

#include "cdr_bytes.h"
#include "object_bytes.h"
#include "error_text.h"
#include "orv/orv_conf.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/timestamp.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::error_text;
using orv_test::hex;
using orv_test::object_bytes;
using orv_test::read_object;

namespace {

ORV_Conf conf_of(const std::vector<std::string>& lines)
{
    ORV_Conf conf;
    conf.object_lines(lines);
    return conf;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Strip channels

TEST(StripChannels, ConfReadsPercentagesAndLeavesMissingStripsEmpty)
{
    ORV_Strip_Channels strips;
    strips.single_strip({7});
    strips.conf(conf_of({"[global]", "number_of_strips=3", "channels_strip1=1, 2, 50%3", "channels_strip3=25%4%9,4",
                         "channels_strip4=5"}));

    ASSERT_EQ(strips.strips.size(), 3u);
    EXPECT_EQ(strips.strips[0], (ORV_Single_Strip_Channels{{0, 100}, {1, 100}, {2, 50}}));
    EXPECT_TRUE(strips.strips[1].empty());
    EXPECT_EQ(strips.strips[2], (ORV_Single_Strip_Channels{{3, 25}, {3, 100}}));
    EXPECT_EQ(strips.channels(), (std::set<unsigned>{0, 1, 2, 3}));
}

TEST(StripChannels, ConfFailuresPassThrough)
{
    ORV_Strip_Channels strips;
    EXPECT_THROW(strips.conf(conf_of({"[global]", "channels_strip1=1"})), std::invalid_argument);
    EXPECT_THROW(strips.conf(conf_of({"[global]", "number_of_strips=1", "channels_strip1=x%2"})),
                 std::invalid_argument);
}

TEST(StripChannels, ConfRefusesMoreStripsThanAnyBridgeHas)
{
    ORV_Strip_Channels strips;
    strips.single_strip({7});
    for (const char* n : {"1025", "4294967295"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(orv_test::error_text<std::invalid_argument>(
                      [&] { strips.conf(conf_of({"[global]", std::string("number_of_strips=") + n})); }),
                  "ORV_Strip_Channels::conf()");
        EXPECT_EQ(strips.strips, (std::vector<ORV_Single_Strip_Channels>{{{7, 100}}}));
    }
    strips.conf(conf_of({"[global]", "number_of_strips=1024"}));
    EXPECT_EQ(strips.strips.size(), 1024u);
}

TEST(StripChannels, SingleStripHoldsEveryChannelWhole)
{
    ORV_Strip_Channels strips;
    strips.conf(conf_of({"[global]", "number_of_strips=2", "channels_strip2=4"}));
    strips.single_strip({5, 2});
    ASSERT_EQ(strips.strips.size(), 1u);
    EXPECT_EQ(strips.strips[0], (ORV_Single_Strip_Channels{{2, 100}, {5, 100}}));
}

TEST(StripChannels, StreamFormAndDamagedCounts)
{
    ORV_Strip_Channels strips;
    strips.strips = {{{0, 100}, {2, 50}}, {}};
    const Bytes expected = hex("02000000"
                               "02000000 00000000 64000000 02000000 32000000"
                               "00000000");
    EXPECT_EQ(object_bytes(strips), expected);

    ORV_Strip_Channels back;
    back.strips = {{{9, 9}}, {{8, 8}}, {{7, 7}}};
    read_object(back, expected);
    EXPECT_EQ(back.strips, strips.strips);

    for (const Bytes& damaged : {hex("0200"), hex("ffffffff"), hex("01000000 ffffff0f 00000000")}) {
        ORV_Strip_Channels s;
        EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(s, damaged); }),
                  "Invalid ACE_Message_Block contents");
    }
}

// ---------------------------------------------------------------------------------------
// MP factors

TEST(MPFactors, ConfComputesTheGlobalFactorOverTheHighestChannel)
{
    ORV_MP_Factors f;
    f.conf(conf_of({"[global]", "number_of_channels=8", "[factors]", "ch1_factor=0.8", "ch3_factor=1.4",
                    "xch2_factor=5", "ch2_factorx=5", "ch2_f=5"}));

    EXPECT_EQ(f.number_of_channels(), 3u);
    EXPECT_EQ(f.factors(), (std::map<unsigned, float>{{0, 0.8f}, {2, 1.4f}}));
    EXPECT_FLOAT_EQ(f.global_factor(), 0.9375f);
    EXPECT_FLOAT_EQ(f.factor(0), 0.75f);
    EXPECT_FLOAT_EQ(f.factor(1), 0.9375f);
    EXPECT_FLOAT_EQ(f.factor(2), 1.3125f);
    EXPECT_FLOAT_EQ(f.factor(0) + f.factor(1) + f.factor(2), 3.0f);
}

TEST(MPFactors, GlobalFactorIsOneWhenTheSumVanishes)
{
    struct Case {
        const char* name;
        std::vector<std::string> factor_lines;
        unsigned n;
    };
    const Case cases[] = {
        {"no factor keys", {}, 0},
        {"one channel of factor 0", {"ch1_factor=0"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"[global]", "number_of_channels=4", "[factors]"};
        lines.insert(lines.end(), c.factor_lines.begin(), c.factor_lines.end());
        ORV_MP_Factors f;
        f.conf(conf_of(lines));
        EXPECT_EQ(f.number_of_channels(), c.n) << c.name;
        EXPECT_EQ(f.global_factor(), 1.0f) << c.name;
    }
}

TEST(MPFactors, ConfRefusesChannelZeroAndNeedsTheChannelCount)
{
    ORV_MP_Factors f;
    EXPECT_EQ(error_text<std::invalid_argument>([&] {
                  f.conf(conf_of({"[global]", "number_of_channels=2", "[factors]", "ch0_factor=0.5", "ch1_factor=2"}));
              }),
              "ORV_MP_Factors::conf()");
    EXPECT_THROW(f.conf(conf_of({"[factors]", "ch1_factor=2"})), std::invalid_argument);
    EXPECT_THROW(f.conf(conf_of({"[global]", "number_of_channels=-1"})), std::invalid_argument);
    EXPECT_THROW(f.conf(conf_of({"[global]", "number_of_channels=2", "[factors]", "ch1_factor=heavy"})),
                 std::invalid_argument);
}

TEST(MPFactors, EqualityIgnoresTheGlobalFactorAndTheStreamKeepsIt)
{
    ORV_MP_Factors a;
    a.conf(conf_of({"[global]", "number_of_channels=1", "[factors]", "ch1_factor=1.5"}));
    const Bytes expected = hex("01000000 00000000 0000c03f 01000000 abaa2a3f");
    EXPECT_EQ(object_bytes(a), expected);

    ORV_MP_Factors b;
    read_object(b, hex("01000000 00000000 0000c03f 01000000 0000803f"));
    EXPECT_EQ(b.global_factor(), 1.0f);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == ORV_MP_Factors());
    b.compute_global();
    EXPECT_EQ(object_bytes(b), expected);
}

// ---------------------------------------------------------------------------------------
// MP time factors

TEST(MPTimeFactors, FactorsRiseLinearlyBetweenTheDates)
{
    ORV_MP_Time_Factors f;
    f.conf(conf_of({"[global]", "datestamps=2010-01-01, 2011-01-01", "[factors]", "ch2_f=1.0, 1.2",
                    "ch1_factor=7"}));
    ASSERT_EQ(f.factors().size(), 1u);
    const ORV_Interpolating_Vector& ch = f.factors().at(1);
    const auto at = [&](const char* date) { return ch.y(static_cast<float>(Timestamp(date, "-").as_double())); };
    EXPECT_FLOAT_EQ(at("2010-01-01"), 1.0f);
    EXPECT_NEAR(at("2010-07-02"), 1.1f, 1e-3);
    EXPECT_FLOAT_EQ(at("2011-01-01"), 1.2f);

    // The stream carries each channel's vector; a linear vector reads back on the
    // regular grid of its first abscissa, so only the channels and ordinates are
    // compared here.
    ORV_MP_Time_Factors back;
    read_object(back, object_bytes(f));
    ASSERT_EQ(back.factors().size(), 1u);
    EXPECT_EQ(back.factors().at(1).y_values(), ch.y_values());
}

TEST(MPTimeFactors, DatesAndFactorListsMustMatch)
{
    const std::vector<std::vector<std::string>> refused = {
        {"[global]", "datestamps=2010-01-01", "[factors]"},
        {"[global]", "datestamps=2010-01-01,2011-01-01", "[factors]", "ch2_f=1.0"},
        {"[global]", "datestamps=2010-01-01,2011-01-01", "[factors]", "ch2_f=1.0 1.1 1.2"},
    };
    for (const auto& lines : refused) {
        ORV_MP_Time_Factors f;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { f.conf(conf_of(lines)); }), "ORV_MP_Factors::conf()")
            << lines.back();
    }
}

TEST(MPTimeFactors, CountTheStreamCannotHoldIsRefused)
{
    ORV_MP_Time_Factors f;
    EXPECT_EQ(error_text<std::underflow_error>([&] { read_object(f, hex("ffffff7f 01000000")); }),
              "Invalid ACE_Message_Block contents");
}

TEST(ModelObjects, IdentityOfTheClasses)
{
    const std::vector<std::pair<ORV_Object*, std::string>> objects = {
        {new ORV_Strip_Channels, "strip_channels"}, {new ORV_MP_Factors, "mpf"},
        {new ORV_MP_Time_Factors, "mptf"},          {new ORV_Distribution, "dist"},
        {new ORV_Distributions, "dists"},
    };
    for (const auto& [object, name] : objects) {
        std::unique_ptr<ORV_Object> owned(object);
        std::unique_ptr<ORV_Object> made(object->create());
        std::unique_ptr<ORV_Object> copy(object->clone());
        EXPECT_EQ(object->class_name(), name);
        EXPECT_EQ(made->class_name(), name);
        EXPECT_EQ(copy->class_name(), name);
        EXPECT_EQ(object->version(), 25u);
    }
}
