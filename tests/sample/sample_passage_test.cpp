// The synthetic passage: what it holds, its files, and the committed sample file.
#include "sample_passage.h"

#include "object_bytes.h"
#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "orv/orv_packed_object.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using orv_test::object_bytes;

namespace {

const ORV_Event& sample()
{
    static const ORV_Event event = orv_sample::passage();
    return event;
}

unsigned interval_count(const ORV_ACQ_Data& block, const std::string& label)
{
    return static_cast<unsigned>(block.d(label, false).intervals().size());
}

} // namespace

TEST(SamplePassage, HoldsTwoLanesOfTrafficOnABridge)
{
    const ORV_Event& e = sample();
    const ORV_ACQ_Data& b = e.acq_data;
    EXPECT_EQ(b.sampling_rate(), 512u);
    EXPECT_EQ(b.number_of_samples(), 3072u);
    EXPECT_EQ(b.number_of_analogue_channels(), 10u);
    EXPECT_EQ(b.a(0).name(), "S01");
    EXPECT_EQ(b.a(6).name(), "AD11");
    EXPECT_EQ(b.temp_and_volt().temp("T1"), 14.5f);
    EXPECT_EQ(e.filename(), "2010-05-12-13-45-30-123.event");

    ASSERT_EQ(e.vehicles.size(), 2u);
    ASSERT_EQ(e.weighed_vehicles.size(), 2u);
    const ORV_Vehicle& truck = e.weighed_vehicles[0];
    EXPECT_EQ(truck.lane, 0u);
    EXPECT_EQ(truck.axles.size(), 5u);
    EXPECT_NEAR(truck.axle_distance[2], 6.2f, 1e-3);
    EXPECT_NEAR(truck.gvw(), 394.0f, 1e-3);
    EXPECT_EQ(e.weighed_vehicles[1].lane, 1u);

    // Every axle shows on both detectors of its lane.
    EXPECT_EQ(interval_count(b, "axle11"), 5u);
    EXPECT_EQ(interval_count(b, "axle12"), 5u);
    EXPECT_EQ(interval_count(b, "axle21"), 2u);
    EXPECT_EQ(interval_count(b, "axle22"), 2u);

    // A gauge near lane 1 peaks while the truck is on the bridge, well above its offset.
    const std::vector<float> s = b.a(0).v(true);
    const size_t peak = static_cast<size_t>(std::max_element(s.begin(), s.end()) - s.begin());
    EXPECT_GT(s[peak], 100.0f);
    EXPECT_GT(peak, 512u);
    EXPECT_LT(peak, 1536u);
}

TEST(SamplePassage, DrawsItsOwnAxlesAndExports)
{
    ORV_Event e = sample();
    const ORV_ACQ_Data before = e.acq_data;
    e.set_axle_channels(true);
    EXPECT_EQ(interval_count(e.acq_data, "axle11"), 5u);
    EXPECT_EQ(interval_count(e.acq_data, "axle21"), 2u);

    std::vector<std::string> lines;
    ORV_KVD records;
    e.to_text(lines, records, 0, false, false, false);
    EXPECT_EQ(lines.size(), 3072u);
    ASSERT_EQ(records.vehicles.size(), 2u);
    EXPECT_EQ(records.object_lines()[0].substr(0, 38), "2010-05-12-13-45-31-373\t01.250\tvento\t1");
}

TEST(SamplePassage, GeneratorWritesEventAndBlock)
{
    const Temp_Dir dir;
    const std::string program = std::string(ORV_TEST_BINARY_DIR) + "/make_sample_passage";
    ASSERT_EQ(std::system((program + " " + dir.path() + " > /dev/null").c_str()), 0);

    const ORV_FS fs(true);
    const ORV_Event event(fs.read_object(dir / "passage.event"));
    EXPECT_EQ(object_bytes(event), object_bytes(sample()));
    const ORV_ACQ_Data block(fs.read_object(dir / "passage.acqdata"));
    EXPECT_EQ(object_bytes(block), object_bytes(sample().acq_data));
}

TEST(SamplePassage, CommittedSampleIsTheGeneratorsPassage)
{
    const ORV_FS fs(true);
    const ORV_Packed_Object packed = fs.read_object(std::string(ORV_SAMPLES_DIR) + "/passage.event");
    EXPECT_NE(packed.compressed_size(), 0u);
    const ORV_Event event(packed);
    EXPECT_EQ(object_bytes(event), object_bytes(sample()));
}
