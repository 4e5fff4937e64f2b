#include "orv/orv_acq_data.h"
#include "vala/vala_nacq_file.h"

#include "error_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string fixtures = std::string(ORV_FIXTURES_DIR) + "/nacq/";

using Runs = std::vector<std::pair<float, float>>;

Runs runs(const ORV_ACQ_Digital_Data& channel)
{
    Runs r;
    for (size_t i = 0; i < channel.intervals().size(); ++i)
        r.emplace_back(channel.intervals()[i].l(), channel.intervals()[i].r());
    return r;
}

} // namespace

TEST(NacqBlock, DetectorChannelsBecomeDigitalAndTheRestAnalogue)
{
    const Vala_NACQ_File file(fixtures + "six_channels.nacq", 0);
    const ORV_ACQ_Data block(file, 4, 0.0f);
    EXPECT_EQ(block.sampling_rate(), 100u);
    EXPECT_EQ(block.number_of_samples(), 6u);
    EXPECT_EQ(block.block_number(), 2147483647u);

    const struct {
        const char* label;
        const char* description;
        Runs on;
    } digital[] = {
        {"s11", "nacq channel 1", {{1, 2}, {5, 5}}}, // 0 2 2 0 1.8 5: 1.8 is not above 1.8
        {"s12", "nacq channel 2", {{0, 5}}},
        {"s21", "nacq channel 3", {}},
        {"s22", "nacq channel 4", {}},
    };
    ASSERT_EQ(block.number_of_digital_channels(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(block.d(i).name(), digital[i].label);
        EXPECT_EQ(block.d(i).description(), digital[i].description);
        EXPECT_EQ(runs(block.d(i)), digital[i].on) << digital[i].label;
        EXPECT_EQ(block.d(i).number_of_samples(), 6u);
    }

    ASSERT_EQ(block.number_of_analogue_channels(), 2u);
    EXPECT_EQ(block.a(0).name(), "w01");
    EXPECT_EQ(block.a(0).description(), "nacq channel 5");
    EXPECT_EQ(block.a(0).v(false), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(block.a(1).name(), "w02");
    EXPECT_EQ(block.a(1).description(), "nacq channel 6");
    EXPECT_EQ(block.a(1).v(false), std::vector<float>(6, -0.5f));
    EXPECT_FALSE(block.a(0).has_offsets());
}

// Lane numbers and analogue numbers past one digit: channel 19 of the file is the first
// detector of lane 10, analogue number 100 keeps all its digits.
TEST(NacqBlock, LabelsPastNine)
{
    Temp_Dir dir;
    const unsigned channels = 120;
    put_file(dir / "many.nacq", "[global]\nsampling_rate=10\nnumber_of_channels=" + std::to_string(channels) +
                                    "\nnumber_of_samples=1\ntimestamp_sec=0\ntimestamp_usec=0\n" + std::string(1, '\0') +
                                    std::string(channels * sizeof(float), '\0'));
    const ORV_ACQ_Data block(Vala_NACQ_File(dir / "many.nacq", 0), 20, 0.0f);
    EXPECT_EQ(block.d(18).name(), "s101");
    EXPECT_EQ(block.d(19).name(), "s102");
    EXPECT_EQ(block.a(8).name(), "w09");
    EXPECT_EQ(block.a(99).name(), "w100");
    EXPECT_EQ(block.a(99).description(), "nacq channel 120");
}

TEST(NacqBlock, HourCorrectionMovesTheTimeByWholeSeconds)
{
    const Vala_NACQ_File file(fixtures + "six_channels.nacq", 0);
    const struct {
        float hours;
        int64_t shift;
    } cases[] = {{0.0f, 0}, {1.5f, 5400}, {-0.5f, -1800}, {0.0001f, 0}, {-0.0001f, 0}, {-2.0f, -7200}};
    for (const auto& c : cases) {
        const ORV_ACQ_Data block(file, 4, c.hours);
        const auto anchors = block.timestamps();
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors.at(0).time_value().sec(), 1273671930 + c.shift) << c.hours;
        EXPECT_EQ(anchors.at(0).time_value().usec(), 250000) << c.hours;
    }
}

TEST(NacqBlock, AllDetectorsOrNone)
{
    const Vala_NACQ_File file(fixtures + "six_channels.nacq", 0);
    const ORV_ACQ_Data analogue(file, 0, 0.0f);
    EXPECT_EQ(analogue.number_of_digital_channels(), 0u);
    ASSERT_EQ(analogue.number_of_analogue_channels(), 6u);
    EXPECT_EQ(analogue.a(0).name(), "w01");
    EXPECT_EQ(analogue.a(0).v(false), (std::vector<float>{0, 2, 2, 0, 1.8f, 5}));

    const ORV_ACQ_Data digital(file, 6, 0.0f);
    EXPECT_EQ(digital.number_of_digital_channels(), 6u);
    EXPECT_EQ(digital.number_of_analogue_channels(), 0u);
    EXPECT_EQ(runs(digital.d(4)), (Runs{{1, 5}})); // 1 2 3 4 5 6
    EXPECT_EQ(runs(digital.d(5)), Runs{});
}

TEST(NacqBlock, EmptyBlockGivesChannelsWithoutSamples)
{
    const ORV_ACQ_Data block(Vala_NACQ_File(fixtures + "empty_block.nacq", 0), 2, 0.0f);
    EXPECT_EQ(block.number_of_samples(), 0u);
    EXPECT_EQ(block.number_of_digital_channels(), 2u);
    ASSERT_EQ(block.number_of_analogue_channels(), 1u);
    EXPECT_TRUE(block.a(0).empty());
}

// Neither case has the samples the block would need; each says why in plain words.
TEST(NacqBlock, RefusesWhatTheFileCannotFill)
{
    const auto text = [](const Vala_NACQ_File& file, unsigned detectors, float hours) {
        return orv_test::error_text<std::invalid_argument>([&] { ORV_ACQ_Data(file, detectors, hours); });
    };
    const Vala_NACQ_File no_samples(fixtures + "no_terminator.nacq", 0);
    EXPECT_EQ(text(no_samples, 0, 0.0f), "The .nacq file holds no samples: its header has no end (a zero byte)");
    const Vala_NACQ_File six(fixtures + "six_channels.nacq", 0);
    EXPECT_EQ(text(six, 7, 0.0f), "The .nacq file has 6 channels, fewer than the 7 detector channels of the lanes");
    EXPECT_NO_THROW(ORV_ACQ_Data(six, 6, 0.0f));
    EXPECT_EQ(text(six, 0, 1e20f).rfind("The time correction of ", 0), 0u);
    // No samples to bound it: a channel count no station has is refused, not allocated.
    const Vala_NACQ_File countless(fixtures + "countless_channels.nacq", 0);
    EXPECT_EQ(countless.channels(), 4000000000u);
    EXPECT_EQ(text(countless, 0, 0.0f), "The .nacq file declares 4000000000 channels, more than 65535");
}
