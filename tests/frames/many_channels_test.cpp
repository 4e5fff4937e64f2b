// A block of more channels than the graphs hold traces (TXYMultiGraph::MaxGraphs): every
// channel gets its label, the first MaxGraphs their traces, and nothing is refused.
#include "app/frames/orvel_f_framexygraph.h"

#include "frame_fixture.h"
#include "log_capture.h"

#include "utils/parseline.h"

#include <QTest>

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

// Labels past the traces are labels like the others: their channel's caption and hint, a
// place in the exported header, and hidden with a frame that has fewer channels.
TEST_F(FrameTest, LabelsPastTheTracesNameTheirChannelsAndHideWithTheirFrame)
{
    LogCapture log;
    std::vector<std::string> names;
    for (unsigned i = 0; i < kChannels; ++i)
        names.push_back("s" + std::to_string(i));
    frame->add_event(MakeEvent(names, 20));
    frame->add_event(MakeEvent({"w01", "w02", "w03"}, 20));
    window.show();

    const auto& labels = frame->labels();
    ASSERT_EQ(labels.size(), kChannels);
    const std::pair<unsigned, const char*> shown[] = {
        {0, "A01: s0"}, {1023, "A1024: s1023"}, {1024, "A1025: s1024"}, {1050, "A1051: s1050"}, {1099, "A1100: s1099"}};
    for (const auto& [i, caption] : shown) {
        const TGraphicCheckBox* label = labels[i];
        EXPECT_EQ(label->GetCaption().toStdString(), caption);
        EXPECT_EQ(label->GetHint().section(u'|', 0, 0).toStdString(), "s" + std::to_string(i));
        EXPECT_TRUE(label->GetVisible()) << i;
    }
    const std::vector<std::string> lines = frame->view_lines();
    ASSERT_FALSE(lines.empty());
    const ParseLine header(lines.front(), "\t", 0, false);
    ASSERT_EQ(header.size(), kChannels + 1) << "a column name for every channel";
    EXPECT_EQ(header.tokens()[1051], "A1051:s1050");

    frame->sbFrame->SetPosition(1);
    ASSERT_EQ(frame->lblFrame->GetCaption(), QStringLiteral("Frame: 2/2"));
    for (size_t i = 0; i < labels.size(); ++i)
        ASSERT_EQ(labels[i]->GetVisible(), i < 3) << i;
    EXPECT_EQ(labels[2]->GetCaption(), QStringLiteral("A03: w03"));
    EXPECT_EQ(log.Text(), "");
}

namespace {

// A shown frame over a block of 600 channels: a strip of several hundred labels.
class LongStripTest : public FrameTest {
protected:
    static constexpr unsigned kStrip = 600;

    void SetUp() override
    {
        FrameTest::SetUp();
        frame->chkAutoY->SetChecked(false);
        frame->add_event(MakeEvent(std::vector<std::string>(kStrip, "s"), 20));
        frame->ShowChannelSelection = [this](TframeXYGraph&) { ++dialogs; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(window.windowHandle(), QPoint(700, 390));
    }

    TGraphicCheckBox* Label(size_t i) const { return frame->labels()[i]; }
    // A point of the window: on label i at x, or (below) in the gap under it.
    QPoint OnLabel(size_t i, int x = 30) const { return Label(i)->mapTo(&window, QPoint(x, 6)); }
    QPoint UnderLabel(size_t i) const { return Label(i)->mapTo(&window, QPoint(30, Label(i)->GetHeight())); }
    void Move(QPoint p) { QTest::mouseMove(window.windowHandle(), p); }
    void Click(Qt::MouseButton b, QPoint p, Qt::KeyboardModifiers keys = {})
    {
        QTest::mouseClick(window.windowHandle(), b, keys, p);
    }
    // The label the strip shows at a point of the window, if any.
    TGraphicCheckBox* Shown(QPoint p) const
    {
        return dynamic_cast<TGraphicCheckBox*>(window.childAt(p));
    }

    int dialogs = 0;
};

} // namespace

// However many labels, the strip shows them in order at one pitch, scrolls them as one,
// and hover, clicks, right clicks and the channel dialog act on them as on a short strip.
TEST_F(LongStripTest, LabelsLieInOrderAndAnswerTheMouseAsInAShortStrip)
{
    TScrollBox* strip = frame->ScrollBox1;
    for (const int position : {0, 14 * 250, 14 * 590}) {
        strip->SetVertPosition(position);
        const int at = strip->GetVertPosition();
        for (size_t i = 0; i < kStrip; ++i)
            ASSERT_EQ(Label(i)->mapTo(strip, QPoint(0, 0)), QPoint(0, 14 * static_cast<int>(i) - at)) << i;
    }
    EXPECT_EQ(strip->GetVertRange(), 14 * (kStrip - 1) + 13);

    // Hover across the boundary between the first page and the next.
    frame->btnEmphClick(frame->btnEmph);
    strip->SetVertPosition(14 * 250);
    ASSERT_EQ(Shown(OnLabel(255)), Label(255));
    ASSERT_EQ(Shown(OnLabel(256)), Label(256));
    Move(OnLabel(255));
    EXPECT_TRUE(Label(255)->GetEmphasised());
    Move(UnderLabel(255));
    EXPECT_FALSE(Label(255)->GetEmphasised()) << "the gap between two labels is the strip's";
    Move(OnLabel(256));
    EXPECT_FALSE(Label(255)->GetEmphasised());
    EXPECT_TRUE(Label(256)->GetEmphasised());

    // A click toggles the label under the pointer, and no other.
    Click(Qt::LeftButton, OnLabel(258));
    EXPECT_FALSE(Label(258)->GetChecked());
    EXPECT_TRUE(Label(257)->GetChecked());
    EXPECT_TRUE(Label(259)->GetChecked());

    // Right clicks on a label and between two labels are the strip's.
    Click(Qt::RightButton, UnderLabel(260));
    EXPECT_TRUE(Label(258)->GetChecked()) << "a right click checks every label";
    Click(Qt::RightButton, OnLabel(262));
    EXPECT_FALSE(Label(0)->GetChecked()) << "and the next unchecks them all";
    EXPECT_FALSE(Label(kStrip - 1)->GetChecked());
    for (const QPoint p : {OnLabel(263), UnderLabel(263)})
        Click(Qt::RightButton, p, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 2) << "Ctrl and a right click open the channel dialog";
}
