// The graph frame: intake of events into frames, the logical block, joining, clearing
// and the channel labels.
#include "app/frames/orvel_f_framexygraph.h"

#include "frame_fixture.h"
#include "scripted_ui.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;


TEST_F(FrameTest, EveryEventBecomesAFrameAndTheFirstStaysOnDisplay)
{
    ORV_Event first = MakeEvent({"w01", "w02"});
    frame->add_event(first);
    EXPECT_EQ(FrameText(), "Frame: 1/1");
    EXPECT_FALSE(frame->sbFrame->GetEnabled());

    frame->add_event(MakeEvent({"w01", "w02", "w03"}, 200));
    EXPECT_EQ(FrameText(), "Frame: 1/2");
    EXPECT_TRUE(frame->sbFrame->GetEnabled());
    ASSERT_EQ(frame->model().frames.size(), 2u);
    EXPECT_NE(frame->model().frames[0].first.get(), &first) << "the frame holds its own copy";
    EXPECT_EQ(frame->current_event()->acq_data.number_of_samples(), 100u);
    EXPECT_EQ(frame->model().view(), &frame->model().work()->acq_data);
    EXPECT_FALSE(frame->no_redraw());

    frame->sbFrame->SetPosition(1);
    EXPECT_EQ(FrameText(), "Frame: 2/2");
    EXPECT_EQ(frame->current_event()->acq_data.number_of_samples(), 200u);
    EXPECT_EQ(frame->events(), (std::vector<ORV_Event*>{frame->model().frames[0].first.get(), frame->model().frames[1].first.get()}));
}

TEST_F(FrameTest, ABlockWithoutSamplesIsRefusedWithAMessage)
{
    frame->add_event(MakeEvent({"w01"}));
    frame->add_event(ORV_Event(ORV_ACQ_Data(512, 2, 0, 0, 7)));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Data contains no samples - not added");
    EXPECT_EQ(frame->model().frames.size(), 1u);
    EXPECT_EQ(FrameText(), "Frame: 1/1");
}

TEST_F(FrameTest, AnIntakeThatFailsLeavesNoFrameAndDrawingOn)
{
    frame->add_event(MakeEvent({"w01"}));
    ORV_Event unstamped = MakeEvent({"w01"});
    unstamped.acq_data.set_timestamps({});
    EXPECT_THROW(frame->add_event(unstamped), std::exception);
    EXPECT_EQ(frame->model().frames.size(), 1u);
    EXPECT_EQ(frame->sbFrame->GetMax(), 0);
    EXPECT_FALSE(frame->no_redraw());
    ASSERT_NE(frame->model().work(), nullptr);
    EXPECT_EQ(frame->model().view(), &frame->model().work()->acq_data);
}

TEST_F(FrameTest, TheLogicalBlockListsFamiliesWThenSThenAEachInTextOrder)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> logical; // empty: no logical block
    };
    const Case cases[] = {
        {{"w2", "w10", "a12", "s112", "temp"}, {"w10", "w2", "s112", "a12"}},
        {{"w01 s112", "x"}, {"w01", "s112"}},
        {{"temp", "volt"}, {}},
        {{"w01_2", "s21"}, {"w01_2", "s21"}},
    };
    for (const Case& c : cases) {
        frame->clear();
        frame->add_event(MakeEvent(c.names));
        const auto& named = frame->model().frames.back().first->diagnostics;
        const auto logical = named.find("logical");
        if (c.logical.empty()) {
            EXPECT_EQ(logical, named.end()) << c.names[0];
            continue;
        }
        ASSERT_NE(logical, named.end()) << c.names[0];
        std::vector<std::string> labels;
        for (unsigned i = 0; i < logical->second.number_of_analogue_channels(); ++i)
            labels.push_back(logical->second.a(i).name());
        EXPECT_EQ(labels, c.logical);
        EXPECT_EQ(logical->second.number_of_samples(), 100u);
    }
}

TEST_F(FrameTest, ALaterChannelWithTheSameTokenWinsInTheLogicalBlock)
{
    frame->add_event(MakeEvent({"w01", "w01"}));
    const ORV_ACQ_Data& logical = frame->model().frames[0].first->diagnostics.at("logical");
    ASSERT_EQ(logical.number_of_analogue_channels(), 1u);
    EXPECT_FLOAT_EQ(logical.a(0)[0], 2.0f) << "copied from channel 1";
    EXPECT_EQ(frame->cboxView->GetItems(), (QStringList{"acqdata", "logical"}));
}

TEST_F(FrameTest, JoiningCompatibleFramesLeavesOneFrameWithAllSamples)
{
    frame->add_event(MakeEvent({"w01"}, 100));
    frame->add_event(MakeEvent({"w01"}, 50));
    ui.answers = {mrOk};
    frame->lblFrameDblClick(frame->lblFrame);
    ASSERT_EQ(frame->model().frames.size(), 1u);
    EXPECT_EQ(frame->model().frames[0].first->acq_data.number_of_samples(), 150u);
    EXPECT_EQ(FrameText(), "Frame: 1/1");
    EXPECT_EQ(ui.messages.size(), 1u) << "only the question";
}

TEST_F(FrameTest, JoiningIncompatibleFramesShowsTheErrorAndKeepsThem)
{
    frame->add_event(MakeEvent({"w01"}, 100, 512));
    frame->add_event(MakeEvent({"w01"}, 100, 256));
    ui.answers = {mrOk};
    frame->lblFrameDblClick(frame->lblFrame);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "Sorry, there's incompatible data in frames.\nCannot join frames!");
    EXPECT_EQ(ui.messages[1].type, mtError);
    EXPECT_EQ(frame->model().frames.size(), 2u);

    ui.answers = {mrCancel};
    frame->lblFrameDblClick(frame->lblFrame);
    EXPECT_EQ(frame->model().frames.size(), 2u);
}

TEST_F(FrameTest, ClearEmptiesTheGraphAndResetsTheAxes)
{
    frame->add_event(MakeEvent({"w01", "w02", "w03"}));
    frame->XY->SetYMax(3);
    frame->clear();
    EXPECT_TRUE(frame->model().frames.empty());
    EXPECT_EQ(frame->model().work(), nullptr);
    EXPECT_EQ(frame->model().view(), nullptr);
    EXPECT_EQ(frame->cboxView->GetCount(), 0);
    for (TGraphicCheckBox* label : frame->labels())
        EXPECT_FALSE(label->GetVisible());
    EXPECT_EQ(frame->XY->GetXMin(), 0);
    EXPECT_EQ(frame->XY->GetXMax(), 5120);
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMin()), -10.24f);
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMax()), 10.24f);
    EXPECT_EQ(FrameText(), "Frame: 0/0");
    EXPECT_THROW(frame->current_event(), std::out_of_range);
}

TEST_F(FrameTest, DeleteOnTheFrameBarClearsAfterConfirmation)
{
    frame->add_event(MakeEvent({"w01"}));
    int key = VK_DELETE;
    ui.answers = {mrCancel, mrOk};
    frame->sbFrameKeyUp(frame->sbFrame, key, {});
    EXPECT_EQ(frame->model().frames.size(), 1u);
    frame->sbFrameKeyUp(frame->sbFrame, key, {});
    EXPECT_TRUE(frame->model().frames.empty());
    EXPECT_EQ(FrameText(), "Frame: 0/0");
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Delete all data from Signals");
}

TEST_F(FrameTest, LabelsAreNamedAndColouredInTurnAndOnlyTheViewsShow)
{
    frame->add_event(MakeEvent({"a", "b", "c"}));
    ASSERT_EQ(frame->labels().size(), 3u);
    frame->add_event(MakeEvent({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    frame->sbFrame->SetPosition(1);
    ASSERT_EQ(frame->labels().size(), 10u);
    const TColor expected[] = {clBlue, clGreen, clRed, clFuchsia, clPurple, clTeal, clOlive, clBlue, clGreen, clRed};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(frame->labels()[i]->GetName(), QStringLiteral("cb%1").arg(i));
        EXPECT_EQ(frame->trace_of(frame->labels()[i]), i);
        EXPECT_EQ(frame->labels()[i]->GetFont()->GetColor(), expected[i]) << i;
        EXPECT_EQ(frame->XY->GetLineColor(i), expected[i]) << i;
    }
    EXPECT_EQ(frame->labels()[0]->GetCaption(), "A01: a");
    EXPECT_EQ(frame->XY->GetNGraphs(), 10);

    frame->sbFrame->SetPosition(0);
    int shown = 0;
    for (TGraphicCheckBox* label : frame->labels())
        shown += label->GetVisible();
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(frame->XY->GetNGraphs(), 10);
}

TEST_F(FrameTest, RightClickChecksTheUncheckedOrUnchecksAllAndStatesFollowTheView)
{
    frame->add_event(MakeEvent({"w01", "w02", "w03"}));
    frame->add_event(MakeEvent({"w01", "w02", "w03"}));
    auto checked = [&] {
        std::vector<bool> v;
        for (size_t i = 0; i < 3; ++i)
            v.push_back(frame->labels()[i]->GetChecked());
        return v;
    };
    auto rightClick = [&] { frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {}, 1, 1); };

    rightClick();
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, false}));
    rightClick();
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, true}));

    frame->labels()[1]->Click();
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true}));
    frame->sbFrame->SetPosition(1);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true})) << "kept on another frame";

    frame->cboxView->Choose(1); // "logical": its own states
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, true}));
    frame->cboxView->Choose(0);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true}));
    rightClick();
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, true})) << "only the unchecked one changed";
}

TEST_F(FrameTest, AnEmptyChannelsLabelIgnoresRightClicksAndItsClickDoesNotRedraw)
{
    ORV_Event event = MakeEvent({"w01", "w02"});
    event.acq_data.a(1).clear();
    frame->add_event(event);
    TGraphicCheckBox* empty = frame->labels()[1];
    ASSERT_TRUE(empty->GetEmpty());
    int drawn = 0;
    frame->OnDrawn = [&](TObject*) { ++drawn; };

    frame->CheckBox1MouseUp(empty, mbRight, {}, 1, 1);
    EXPECT_TRUE(frame->labels()[0]->GetChecked());
    EXPECT_EQ(drawn, 0);
    empty->Click();
    EXPECT_FALSE(empty->GetChecked());
    EXPECT_FALSE(frame->checked_in_view(0, empty));
    EXPECT_EQ(drawn, 0);
    frame->labels()[0]->Click();
    EXPECT_EQ(drawn, 1);
}

TEST_F(FrameTest, TheSumForTheFilterWindowTakesTheCheckedAnalogueChannels)
{
    frame->add_event(MakeEvent({"w01", "w02", "w03"}, 4));
    std::vector<float> got;
    unsigned rate = 0;
    frame->ShowFFTWindow = [&](const std::vector<float>& signal, unsigned r) {
        got = signal;
        rate = r;
    };
    frame->labels()[1]->Click();
    frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssAlt}, 1, 1);
    EXPECT_EQ(rate, 512u);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FLOAT_EQ(got[0], 1.0f + 3.0f);
    EXPECT_FLOAT_EQ(got[3], 1.03f + 3.03f);
}

TEST_F(FrameTest, EditsInTheWorkingCopySurviveTheNextIntakeAndItsSelectionGoes)
{
    frame->add_event(MakeEvent({"w01"}));
    frame->model().work()->texts["edited"] = "yes";
    frame->model().work()->vehicles.emplace_back();
    frame->select_vehicle(&frame->model().work()->vehicles.back());
    frame->btnAdjUndo->SetEnabled(true);
    int committed = 0;
    frame->OnEventCommitted = [&](TObject*, ORV_Event*) { ++committed; };

    frame->add_event(MakeEvent({"w01"}));
    EXPECT_EQ(committed, 1);
    EXPECT_TRUE(frame->model().frames[0].second);
    EXPECT_EQ(frame->model().frames[0].first->texts.at("edited"), "yes");
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
    EXPECT_EQ(frame->near_vehicle(), nullptr) << "the working copy it pointed into is gone";

    frame->sbFrame->SetPosition(1);
    frame->sbFrame->SetPosition(0);
    EXPECT_EQ(FrameText(), "Frame: *1/2");
    EXPECT_EQ(frame->current_event()->texts.at("edited"), "yes");
}
