// The bridge between the library's types and the arrays of the weighing library's runtime.
#include "orv/orv_zeb.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_il.h"
#include "orv/orv_vehicle.h"
#include "platform/mx/mx_array.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv_test::error_text;

const char* const vehicles_text = "zeb::mxarray2orv_vehicles(const mxArray* const &)";

// Every arrays and memory block the runtime gave out during a test has been returned.
class ZebBridge : public testing::Test {
protected:
    void SetUp() override { live_ = orv_mx_live_blocks(); }
    void TearDown() override
    {
        orv_mx_fail_allocation(-1);
        EXPECT_EQ(orv_mx_live_blocks(), live_) << "arrays or blocks left behind";
    }

private:
    long long live_ = 0;
};

std::vector<double> column(const mxArray* m, const size_t c)
{
    const size_t rows = mxGetM(m);
    const double* pr = mxGetPr(m);
    return std::vector<double>(pr + c * rows, pr + (c + 1) * rows);
}

double number(const mxArray* s, const size_t i, const char* field)
{
    const double* pr = mxGetPr(mxGetField(s, i, field));
    EXPECT_NE(pr, nullptr) << field;
    return pr == nullptr ? -1e300 : *pr;
}

std::string text(const mxArray* s, const size_t i, const char* field)
{
    std::string value;
    EXPECT_TRUE(zeb::get_string_field(s, i, field, value)) << field;
    return value;
}

// 1000 samples at 512 Hz: channel 0 = i with offsets {0: 2, 500: 7}; channel 1 = 3 i
// without offsets; channel 2 without samples; channel 3 = 5. Digital channels: "axle21"
// (on [20, 23]), "axle11" (on [10.2, 10.4], shorter than a sample), "axle2x" (on [0, 999]).
ORV_ACQ_Data block()
{
    ORV_ACQ_Data b(512, 4, 3, 1000, 0);
    std::vector<float> ramp(1000), triple(1000), flat(1000, 5.0f);
    for (unsigned i = 0; i < 1000; ++i) {
        ramp[i] = static_cast<float>(i);
        triple[i] = 3.0f * static_cast<float>(i);
    }
    b.a(0).v(ramp);
    b.a(0).offsets() = {{0, 2.0f}, {500, 7.0f}};
    b.a(1).v(triple);
    b.a(2) = ORV_ACQ_Analogue_Data();
    b.a(3).v(flat);
    b.d(0).set_label("axle21");
    b.d(0).intervals().add(Intrvl<float>(20.0f, 23.0f));
    b.d(1).set_label("axle11");
    b.d(1).intervals().add(Intrvl<float>(10.2f, 10.4f));
    b.d(2).set_label("axle2x");
    b.d(2).intervals().add(Intrvl<float>(0.0f, 999.0f));
    return b;
}

std::vector<double> marks(const std::vector<size_t>& rows)
{
    std::vector<double> c(1000, 0.0);
    for (const size_t r : rows)
        c[r] = 1.0;
    return c;
}

ORV_Vehicle three_axle_vehicle()
{
    ORV_Vehicle v;
    v.set_v(-21.5f, 0);
    v.vehicle_timestamp = Timestamp(1273671930, 250001);
    v.event_timestamp = Timestamp(1273671929, 999999);
    v.subclass = 113;
    v.groups = "12";
    v.lane = 1;
    v.flags = vehicle_flag::reconstructed | vehicle_flag::multiple_presence;
    v.temp = 12.5f;
    v.axles = {ORV_Axle(100.5f, 2.0f, 0.04f, 50.0f, 51.0f, 0.25f), ORV_Axle(130.0f, 2.0f, 0.04f, 60.0f, 61.0f, 0.25f),
               ORV_Axle(240.25f, 2.0f, 0.04f, 70.0f, 71.0f, 0.5f)};
    v.axle_distance = {1.2f, 4.5f};
    return v;
}

// A struct array of read-back vehicles holding `vehicle` with `field` of element 0 left
// out (none when empty).
mxArray* without_field(const ORV_Vehicle& vehicle, const char* field)
{
    mxArray* a = zeb::orv_vehicles2mxarray({vehicle});
    if (field != nullptr)
        mxSetField(a, 0, field, nullptr);
    return a;
}

} // namespace

TEST_F(ZebBridge, SignalMatrixHoldsTheChannelsThenTheAxleColumns)
{
    const ORV_ACQ_Data b = block();
    const zeb::Array m(zeb::orv_acq_data2mxarray(b, 3, false));
    ASSERT_TRUE(m);
    EXPECT_EQ(mxGetM(m.get()), 1000u);
    ASSERT_EQ(mxGetN(m.get()), 7u);

    std::vector<double> expected(1000);
    for (unsigned i = 0; i < 1000; ++i)
        expected[i] = i - 2.0; // the offset valid at sample 0, on every sample
    EXPECT_EQ(column(m.get(), 0), expected);
    for (unsigned i = 0; i < 1000; ++i)
        expected[i] = 3.0 * i;
    EXPECT_EQ(column(m.get(), 1), expected);
    EXPECT_EQ(column(m.get(), 2), std::vector<double>(1000, 0.0));
    EXPECT_EQ(column(m.get(), 3), std::vector<double>(1000, 5.0));
    // axle1 matches "axle11", axle2 the first of "axle21" and "axle2x"; no axle3.
    EXPECT_EQ(column(m.get(), 4), marks({10}));
    EXPECT_EQ(column(m.get(), 5), marks({20, 21, 22}));
    EXPECT_EQ(column(m.get(), 6), marks({}));
}

TEST_F(ZebBridge, TimeColumnStepsByTheSinglePrecisionReciprocalOfTheRate)
{
    for (const unsigned rate : {512u, 300u}) {
        SCOPED_TRACE(rate);
        ORV_ACQ_Data b = block();
        b = ORV_ACQ_Data(rate, 4, 2, 1000, 0);
        const zeb::Array m(zeb::orv_acq_data2mxarray(b, 2, true));
        ASSERT_TRUE(m);
        ASSERT_EQ(mxGetN(m.get()), 7u);
        EXPECT_EQ(mxGetN(zeb::Array(zeb::orv_acq_data2mxarray(b, 2, false)).get()), 6u);
        const double dt = static_cast<double>(1.0f / static_cast<float>(rate));
        const std::vector<double> t = column(m.get(), 0);
        EXPECT_EQ(t[0], 0.0);
        EXPECT_EQ(t[1], dt);
        EXPECT_EQ(t[999], 999 * dt);
    }
    EXPECT_EQ(1.0 / 512, static_cast<double>(1.0f / 512.0f));
}

TEST_F(ZebBridge, SignalMatrixRefusals)
{
    ORV_ACQ_Data short_channel = block();
    short_channel.a(1) = ORV_ACQ_Analogue_Data(999);
    EXPECT_THROW(zeb::orv_acq_data2mxarray(short_channel, 2, false), std::out_of_range);

    const ORV_ACQ_Data no_rate(0, 1, 0, 10, 0);
    EXPECT_THROW(zeb::orv_acq_data2mxarray(no_rate, 0, true), std::invalid_argument);
    const zeb::Array without_time(zeb::orv_acq_data2mxarray(no_rate, 0, false));
    EXPECT_EQ(mxGetN(without_time.get()), 1u);
}

TEST_F(ZebBridge, VehiclesBecomeStructsWithAxlesAndDistances)
{
    const ORV_Vehicle v = three_axle_vehicle();
    const zeb::Array a(zeb::orv_vehicles2mxarray({v, ORV_Vehicle()}));
    ASSERT_TRUE(a);
    ASSERT_EQ(mxGetN(a.get()), 2u);
    const char* const fields[] = {"timestamp", "event_timestamp", "v",     "subclass", "axle", "groups",
                                  "lane",      "axle_distance",   "flags", "rcs",      "temp"};
    ASSERT_EQ(mxGetNumberOfFields(a.get()), 11);
    for (int f = 0; f < 11; ++f)
        EXPECT_STREQ(mxGetFieldNameByNumber(a.get(), f), fields[f]);

    EXPECT_DOUBLE_EQ(number(a.get(), 0, "timestamp"), 1273671930.250001);
    EXPECT_DOUBLE_EQ(number(a.get(), 0, "event_timestamp"), 1273671929.999999);
    EXPECT_EQ(number(a.get(), 0, "v"), -21.5);
    EXPECT_EQ(number(a.get(), 0, "subclass"), 113);
    EXPECT_EQ(text(a.get(), 0, "groups"), "12");
    EXPECT_EQ(number(a.get(), 0, "lane"), 1);
    EXPECT_EQ(number(a.get(), 0, "flags"), vehicle_flag::reconstructed | vehicle_flag::multiple_presence);
    EXPECT_EQ(number(a.get(), 0, "rcs"), 1.0);
    EXPECT_EQ(number(a.get(), 0, "temp"), 12.5);
    const mxArray* distances = mxGetField(a.get(), 0, "axle_distance");
    ASSERT_EQ(mxGetN(distances), 3u);
    EXPECT_EQ(mxGetPr(distances)[0], 0.0);
    EXPECT_EQ(mxGetPr(distances)[1], static_cast<double>(1.2f));
    EXPECT_EQ(mxGetPr(distances)[2], static_cast<double>(4.5f));
    const mxArray* axles = mxGetField(a.get(), 0, "axle");
    ASSERT_EQ(mxGetM(axles), 1u);
    ASSERT_EQ(mxGetN(axles), 3u);
    EXPECT_EQ(number(axles, 2, "t0"), 240.25);
    EXPECT_EQ(number(axles, 2, "x"), 2.0);
    EXPECT_EQ(number(axles, 2, "v"), static_cast<double>(0.04f));
    EXPECT_EQ(number(axles, 2, "bw"), 70.0);
    EXPECT_EQ(number(axles, 2, "cw"), 71.0);

    // No axles: an empty 1 x 0 axle array and a distance row of one 0.
    const mxArray* none = mxGetField(a.get(), 1, "axle");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(mxIsStruct(none));
    EXPECT_EQ(mxGetM(none), 1u);
    EXPECT_EQ(mxGetN(none), 0u);
    EXPECT_EQ(mxGetN(mxGetField(a.get(), 1, "axle_distance")), 1u);
    EXPECT_EQ(number(a.get(), 1, "axle_distance"), 0.0);
}

TEST_F(ZebBridge, VehiclesComeBackAsTheyWent)
{
    const ORV_Vehicle v = three_axle_vehicle();
    const zeb::Array a(zeb::orv_vehicles2mxarray({ORV_Vehicle(), v}));
    const std::vector<ORV_Vehicle> back = zeb::mxarray2orv_vehicles(a.get());
    ASSERT_EQ(back.size(), 2u);
    const ORV_Vehicle& b = back[1];
    EXPECT_EQ(b.vehicle_timestamp.time_value(), v.vehicle_timestamp.time_value());
    EXPECT_EQ(b.event_timestamp.time_value(), v.event_timestamp.time_value());
    EXPECT_EQ(b.v(), v.v());
    EXPECT_EQ(b.subclass, v.subclass);
    EXPECT_EQ(b.groups, v.groups);
    EXPECT_EQ(b.lane, v.lane);
    EXPECT_EQ(b.axle_distance, v.axle_distance);
    EXPECT_EQ(b.flags, v.flags);
    EXPECT_EQ(b.temp, v.temp);
    ASSERT_EQ(b.axles.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(b.axles[j].t0, v.axles[j].t0);
        EXPECT_EQ(b.axles[j].x, v.axles[j].x);
        EXPECT_EQ(b.axles[j].v, v.axles[j].v);
        EXPECT_EQ(b.axles[j].bw, v.axles[j].bw);
        EXPECT_EQ(b.axles[j].cw, v.axles[j].cw);
        // The rcs figure comes back spread evenly over the axles.
        EXPECT_FLOAT_EQ(b.axles[j].rcs, 1.0f / 3.0f);
    }
    EXPECT_TRUE(back[0].axles.empty());
    EXPECT_TRUE(back[0].axle_distance.empty());
}

TEST_F(ZebBridge, ReadBackNumbersAreConvertedAsStated)
{
    struct Case {
        double subclass;
        double timestamp;
        uint32_t expected_subclass;
        int64_t sec;
        int64_t usec;
    };
    const Case cases[] = {
        {-1.0, 1.9999996, 4294967295u, 2, 0},       // microseconds rounded up into a second
        {4294967297.9, 10.25, 1u, 10, 250000},      // low 32 bits of the truncated value
        // Truncation toward zero; the half microsecond added goes toward zero too.
        {7.99, -1.25, 7u, -1, -249999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subclass);
        const zeb::Array a(zeb::orv_vehicles2mxarray({ORV_Vehicle()}));
        zeb::set_double_field(a.get(), 0, "subclass", c.subclass);
        zeb::set_double_field(a.get(), 0, "timestamp", c.timestamp);
        const std::vector<ORV_Vehicle> back = zeb::mxarray2orv_vehicles(a.get());
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].subclass, c.expected_subclass);
        EXPECT_EQ(back[0].vehicle_timestamp.time_value(), Timestamp(c.sec, c.usec).time_value());
    }
}

TEST_F(ZebBridge, MissingFieldsOfAVehicleThrowThoseOfAnAxleDoNot)
{
    for (const char* field : {"timestamp", "event_timestamp", "v", "subclass", "axle", "groups", "lane",
                              "axle_distance", "flags", "rcs", "temp"}) {
        SCOPED_TRACE(field);
        const zeb::Array a(without_field(three_axle_vehicle(), field));
        EXPECT_EQ(error_text<std::invalid_argument>([&] { zeb::mxarray2orv_vehicles(a.get()); }), vehicles_text);
    }
    // A field of another kind counts as missing.
    const zeb::Array text_speed(without_field(three_axle_vehicle(), nullptr));
    mxSetField(text_speed.get(), 0, "v", mxCreateString("fast"));
    EXPECT_EQ(error_text<std::invalid_argument>([&] { zeb::mxarray2orv_vehicles(text_speed.get()); }),
              vehicles_text);
    EXPECT_EQ(error_text<std::invalid_argument>([&] { zeb::mxarray2orv_vehicles(nullptr); }), vehicles_text);

    const zeb::Array a(without_field(three_axle_vehicle(), nullptr));
    mxArray* axles = mxGetField(a.get(), 0, "axle");
    for (size_t j = 0; j < 3; ++j)
        mxSetField(axles, j, "x", nullptr);
    const std::vector<ORV_Vehicle> back = zeb::mxarray2orv_vehicles(a.get());
    ASSERT_EQ(back.at(0).axles.size(), 3u);
    for (const ORV_Axle& axle : back[0].axles)
        EXPECT_EQ(axle.x, 0.0f);
    EXPECT_EQ(back[0].axles[1].cw, 61.0f);

    // A distance row without elements cannot give a list of distances.
    mxSetField(a.get(), 0, "axle_distance", mxCreateDoubleMatrix(1, 0, mxREAL));
    EXPECT_THROW(zeb::mxarray2orv_vehicles(a.get()), std::length_error);
}

TEST_F(ZebBridge, InfluenceLinesGiveTheirEndStepAndOrdinates)
{
    const ORV_IL line(-2.0f, {}, 0.0f, {}, 2.0f, 0.5f, 0.5f, 1u, 0u, 0.0f, 0.0f);
    const zeb::Array a(zeb::orv_ils2mxarray({ORV_IL(), line}));
    ASSERT_TRUE(a);
    ASSERT_EQ(mxGetN(a.get()), 2u);
    EXPECT_EQ(number(a.get(), 1, "xL"), -2.0);
    EXPECT_EQ(number(a.get(), 1, "dx"), 0.5);
    const mxArray* v = mxGetField(a.get(), 1, "v");
    const std::vector<float> values = line.values();
    ASSERT_EQ(mxGetM(v), 1u);
    ASSERT_EQ(mxGetN(v), values.size());
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(mxGetPr(v)[k], static_cast<double>(values[k]));
    EXPECT_EQ(mxGetN(mxGetField(a.get(), 0, "v")), ORV_IL().values().size());
}

TEST_F(ZebBridge, ConfigurationBecomesSectionsOfKeysWithUnitAndValue)
{
    ORV_Conf c;
    c.set("global", "length__mm", "2500");
    c.set("global", "length__m", "2.5");
    c.set("global", "count", "3");
    c.set("acquisition", "sampling_rate__Hz", "512");
    const zeb::Array a(zeb::orv_conf2mxarray(c));
    ASSERT_TRUE(a);
    ASSERT_EQ(mxGetNumberOfFields(a.get()), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(a.get(), 0), "acquisition");
    EXPECT_STREQ(mxGetFieldNameByNumber(a.get(), 1), "global");

    const mxArray* global = mxGetField(a.get(), 0, "global");
    ASSERT_EQ(mxGetNumberOfFields(global), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(global, 0), "count");
    EXPECT_STREQ(mxGetFieldNameByNumber(global, 1), "length");
    // "length__mm" comes after "length__m" in key order.
    const mxArray* length = mxGetField(global, 0, "length");
    EXPECT_EQ(text(length, 0, "unit"), "mm");
    EXPECT_EQ(number(length, 0, "value"), 2500.0);
    const mxArray* count = mxGetField(global, 0, "count");
    EXPECT_EQ(text(count, 0, "unit"), "");
    EXPECT_EQ(number(count, 0, "value"), 3.0);
    const mxArray* rate = mxGetField(mxGetField(a.get(), 0, "acquisition"), 0, "sampling_rate");
    EXPECT_EQ(text(rate, 0, "unit"), "Hz");
    EXPECT_EQ(number(rate, 0, "value"), 512.0);

    c.set("site", "name", "north");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { zeb::orv_conf2mxarray(c); }),
              "float Convert::str2float(const std::string&)");
    const zeb::Array empty(zeb::orv_conf2mxarray(ORV_Conf()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(mxGetNumberOfFields(empty.get()), 0);
}

// Each allocation of each conversion, made to fail in turn, gives null and leaves nothing
// behind (the fixture counts what is alive).
TEST_F(ZebBridge, EveryFailedCreationGivesNullAndLeaksNothing)
{
    const ORV_ACQ_Data b = block();
    ORV_Conf c;
    c.set("global", "length__mm", "2500");
    c.set("global", "length__m", "2.5");
    c.set("acquisition", "sampling_rate__Hz", "512");
    const std::vector<ORV_Vehicle> vehicles = {three_axle_vehicle(), ORV_Vehicle()};
    const std::vector<ORV_IL> ils = {ORV_IL(), ORV_IL()};
    const std::vector<std::pair<const char*, std::function<mxArray*()>>> conversions = {
        {"signals", [&] { return zeb::orv_acq_data2mxarray(b, 2, true); }},
        {"vehicles", [&] { return zeb::orv_vehicles2mxarray(vehicles); }},
        {"influence lines", [&] { return zeb::orv_ils2mxarray(ils); }},
        {"configuration", [&] { return zeb::orv_conf2mxarray(c); }},
    };
    for (const auto& [name, convert] : conversions) {
        SCOPED_TRACE(name);
        orv_mx_fail_allocation(-1);
        mxDestroyArray(convert());
        const long long allocations = orv_mx_allocations();
        ASSERT_GT(allocations, 0);
        for (long long k = 0; k < allocations; ++k) {
            orv_mx_fail_allocation(k);
            mxArray* a = convert();
            EXPECT_EQ(a, nullptr) << "allocation " << k;
            mxDestroyArray(a);
        }
    }

    // The string buffer of a read.
    orv_mx_fail_allocation(-1);
    const zeb::Array a(zeb::orv_vehicles2mxarray(vehicles));
    orv_mx_fail_allocation(0);
    std::string groups = "kept";
    EXPECT_FALSE(zeb::get_string_field(a.get(), 0, "groups", groups));
    EXPECT_EQ(groups, "kept");
    orv_mx_fail_allocation(0);
    EXPECT_EQ(error_text<std::invalid_argument>([&] { zeb::mxarray2orv_vehicles(a.get()); }), vehicles_text);
}
