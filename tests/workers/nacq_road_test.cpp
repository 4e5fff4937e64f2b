// A previous-generation file the way the viewer opens it: read the file, build the
// block, wrap it in an event, and run an offset core in nacq mode on it through a unit
// of work, with "offset.conf" read from a directory and nacq_mode set to true.
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "vala/vala_nacq_file.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include "core_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned rate = 512;
constexpr unsigned samples = 1024;
constexpr unsigned detectors = 2;
constexpr unsigned analogue = 3;

// Channel c, sample i: a slow wave around a level of its own; detectors pulse above 1.8.
float sample(unsigned c, unsigned i)
{
    if (c < detectors)
        return (i / 100) % 2 ? 4.0f : 0.0f;
    return 0.5f * float(c) + 0.01f * std::sin(0.05f * float(i)) + 0.001f * float(i);
}

void write_nacq(const std::string& path)
{
    std::string bytes = "[global]\nsampling_rate=" + std::to_string(rate) +
                        "\nnumber_of_channels=" + std::to_string(detectors + analogue) +
                        "\nnumber_of_samples=" + std::to_string(samples) +
                        "\ntimestamp_sec=1273671930\ntimestamp_usec=0\n";
    bytes.push_back('\0');
    for (unsigned c = 0; c < detectors + analogue; ++c)
        for (unsigned i = 0; i < samples; ++i) {
            const float v = sample(c, i);
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    put_file(path, bytes);
}

// The viewer's unit of work for one file.
std::unique_ptr<ORV_ORU> viewer_unit(const std::string& nacq, const std::string& conf_file)
{
    const Vala_NACQ_File file(nacq, 0);
    auto event = std::make_unique<ORV_Event>(ORV_ACQ_Data(file, detectors, 0.0f));
    event->texts["note"] = "kept";
    auto oru = std::make_unique<ORV_ORU>();
    oru->put(oru_tag::data, std::move(event));
    auto conf = std::make_unique<ORV_Conf>(conf_file, true);
    conf->setBool("global", "nacq_mode", true);
    oru->put(oru_tag::conf, std::move(conf));
    return oru;
}

} // namespace

TEST(NacqRoad, EachChannelGetsTheMeanOfItsFirstTenthOfASecond)
{
    Temp_Dir dir;
    write_nacq(dir / "a.nacq");
    // Keys for the stream mode are there but do not count in nacq mode.
    put_file(dir / "offset.conf", "[global]\nmax_delta__V=0.0001\nmax_subintervals=7\n");

    const std::unique_ptr<ORV_ORU> oru = viewer_unit(dir / "a.nacq", dir / "offset.conf");
    const auto core = orv_core::make("offset", "offset", "main");
    EXPECT_EQ(core->process(oru.get()), 0);
    EXPECT_TRUE(oru->log_list.empty());
    EXPECT_FALSE(oru->error_flag);

    const auto& event = dynamic_cast<const ORV_Event&>(*oru->data());
    const ORV_ACQ_Data& block = event.acq_data;
    ASSERT_EQ(block.number_of_analogue_channels(), analogue);
    for (unsigned a = 0; a < analogue; ++a) {
        SCOPED_TRACE(block.a(a).name());
        float sum = 0.0f;
        for (unsigned i = 0; i <= 50; ++i)
            sum += sample(detectors + a, i);
        ASSERT_EQ(block.a(a).offsets().size(), 1u);
        EXPECT_FLOAT_EQ(block.a(a).offsets().at(0), sum / 51.0f);
        EXPECT_EQ(block.a(a).v(false)[0], sample(detectors + a, 0));
    }
    EXPECT_EQ(block.d(0).intervals().size(), 5u);
    EXPECT_EQ(event.texts.at("note"), "kept");
}

// Without "offset.conf" the configuration has no file name to match: the core says so
// into the unit, and the event keeps no offsets.
TEST(NacqRoad, WithoutOffsetConfTheEventKeepsNoOffsets)
{
    Temp_Dir dir;
    write_nacq(dir / "a.nacq");
    const std::unique_ptr<ORV_ORU> oru = viewer_unit(dir / "a.nacq", dir / "offset.conf");
    const auto core = orv_core::make("offset", "offset", "main");
    EXPECT_EQ(core->process(oru.get()), 0);
    const std::vector<Logged> expected = {{128, "offset; main; ORV_Offset_Core::process_oru()", "Conf not loaded"}};
    EXPECT_EQ(logged(*oru), expected);
    EXPECT_TRUE(oru->error_flag);
    const auto& event = dynamic_cast<const ORV_Event&>(*oru->data());
    for (unsigned a = 0; a < analogue; ++a)
        EXPECT_TRUE(event.acq_data.a(a).offsets().empty());
}
