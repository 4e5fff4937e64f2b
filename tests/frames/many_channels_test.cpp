// A block of more channels than the graphs hold traces (TXYMultiGraph::MaxGraphs): every
// channel gets its label, the first MaxGraphs their traces, and nothing is refused.
#include "app/frames/orvel_f_framexygraph.h"

#include "frame_fixture.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

constexpr int kTraces = TXYMultiGraph::MaxGraphs;
constexpr unsigned kChannels = kTraces + 76;

// Channel i holds the constant i, so that its trace is the line y = i.
ORV_Event Levels()
{
    ORV_Event event = MakeEvent(std::vector<std::string>(kChannels, "s"), 100);
    for (unsigned i = 0; i < kChannels; ++i)
        event.acq_data.a(i).v(std::vector<float>(100, static_cast<float>(i)));
    return event;
}

class ManyChannelsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        frame->chkAutoY->SetChecked(false);
        frame->add_event(Levels());
    }

    // The graph's pixel on the line y = level, halfway along.
    uint32_t At(double level) const
    {
        const double x = 50;
        return frame->XY->GetGraphic()->Image().pixel(frame->XY->XToPixel(x), frame->XY->YToPixel(level)) & 0xFFFFFF;
    }

    static uint32_t Rgb(TColor c) { return ColorToQColor(c).rgb() & 0xFFFFFF; }

    // The start of what the log gained after its first `from` characters.
    std::string LoggedSince(size_t from) const
    {
        const std::string text = log.Text();
        return from < text.size() ? text.substr(from, 300) : std::string();
    }

    LogCapture log;
};

} // namespace

TEST_F(ManyChannelsTest, EveryChannelHasALabelAndTheFirstTracesAreDrawnWithoutAnyRefusal)
{
    EXPECT_EQ(LoggedSince(0), "") << "nothing refused on opening";
    const auto& labels = frame->labels();
    ASSERT_EQ(labels.size(), kChannels);
    EXPECT_EQ(labels.back()->GetName(), QStringLiteral("cb%1").arg(kChannels - 1));
    EXPECT_EQ(frame->XY->GetNGraphs(), kTraces);
    EXPECT_EQ(frame->XS->GetNGraphs(), kTraces);
    for (int i = 0; i < kTraces; ++i) {
        const TColor colour = labels[static_cast<size_t>(i)]->GetFont()->GetColor();
        ASSERT_EQ(frame->XY->GetLineColor(i), colour) << i;
        ASSERT_EQ(frame->XS->GetLineColor(i), colour) << i;
    }

    // The channels about the last trace, several pixels apart; the background between two.
    frame->XY->SetYMax(kTraces + 30);
    frame->XY->SetYMin(kTraces - 10);
    frame->draw();
    const uint32_t background = At(kTraces + 10.5);
    for (int i = kTraces - 10; i < kTraces + 30; ++i) {
        const uint32_t trace = i < kTraces ? Rgb(labels[static_cast<size_t>(i)]->GetFont()->GetColor()) : background;
        EXPECT_EQ(At(i), trace) << i;
    }

    const size_t logged = log.Text().size();
    frame->clear();
    EXPECT_EQ(frame->XY->GetLineColor(kTraces - 1), labels[kTraces - 1]->GetFont()->GetColor());
    EXPECT_EQ(LoggedSince(logged), "") << "nothing refused on clearing";
}

TEST_F(ManyChannelsTest, HoveringALabelThickensItsTraceIfItHasOne)
{
    const size_t logged = log.Text().size();
    frame->btnEmphClick(frame->btnEmph);
    for (const int label : {kTraces - 1, kTraces, static_cast<int>(kChannels) - 1}) {
        TGraphicCheckBox* hovered = frame->labels()[static_cast<size_t>(label)];
        frame->CheckBox1MouseEnter(hovered);
        EXPECT_TRUE(hovered->GetEmphasised()) << label;
        if (label < kTraces) {
            EXPECT_EQ(frame->XY->GetLineWidth(label), 5);
        }
        frame->CheckBox1MouseLeave(hovered);
        EXPECT_FALSE(hovered->GetEmphasised()) << label;
        if (label < kTraces) {
            EXPECT_EQ(frame->XY->GetLineWidth(label), 1);
        }
    }
    EXPECT_EQ(LoggedSince(logged), "");
}
