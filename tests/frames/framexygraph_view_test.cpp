// The graph frame's navigation, drawing, autozoom, axle mode and view accessors.
#include "app/frames/orvel_f_framexygraph.h"
#include "orv/orv_vehicle.h"

#include "frame_fixture.h"
#include "scripted_ui.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// A block of `samples` samples with one digital channel named "on" holding the given
// intervals.
ORV_ACQ_Data OnBlock(unsigned samples, std::vector<std::pair<float, float>> on)
{
    ORV_ACQ_Data block(512, 1, 1, samples, 7);
    block.set_timestamp(0, Timestamp(1273671930, 0));
    block.d(0).set_label("on");
    for (const auto& [l, r] : on)
        block.d(0).intervals().add(Intrvl<float>(l, r));
    return block;
}

std::vector<float> Constant(unsigned n, float v)
{
    return std::vector<float>(n, v);
}

uint32_t Rgb(TColor c)
{
    return ColorToQColor(c).rgb() & 0xFFFFFF;
}

class FrameViewTest : public FrameTest {
protected:
    // No y zoom on intake: the tests set the range themselves.
    void SetUp() override
    {
        FrameTest::SetUp();
        frame->chkAutoY->SetChecked(false);
    }

    void SetYRange(double lo, double hi)
    {
        frame->XY->SetYMax(hi);
        frame->XY->SetYMin(lo);
    }

    uint32_t Pixel(TXYMultiGraph* g, int x, int y) { return g->GetGraphic()->Image().pixel(x, y) & 0xFFFFFF; }
    uint32_t At(double x, double y) { return Pixel(frame->XY, frame->XY->XToPixel(x), frame->XY->YToPixel(y)); }
};

} // namespace

// --- navigation ---------------------------------------------------------------------------

TEST_F(FrameViewTest, LeavingAFrameWithEditsCommitsThemAndMarksItsCounter)
{
    for (int i = 0; i < 3; ++i)
        frame->add_event(MakeEvent({"w01"}));
    frame->model().work()->texts["edited"] = "yes";
    frame->btnAdjUndo->SetEnabled(true);

    frame->sbFrame->SetPosition(1);
    EXPECT_EQ(FrameText(), "Frame: 2/3");
    EXPECT_TRUE(frame->model().frames[0].second);
    EXPECT_FALSE(frame->model().frames[1].second);
    EXPECT_EQ(frame->model().frames[0].first->texts.at("edited"), "yes");
    EXPECT_EQ(frame->edited_frame(), 1);
    frame->sbFrame->SetPosition(0);
    EXPECT_EQ(FrameText(), "Frame: *1/3");
}

TEST_F(FrameViewTest, AutoXZoomsToTheVehicleOnTheBridge)
{
    struct Case {
        const char* what;
        std::map<std::string, ORV_ACQ_Data> blocks;
        unsigned span;
        int first; // first sample in view
    };
    const Case cases[] = {
        {"il", {{"il", OnBlock(5000, {{1000, 1400}})}}, 502, 949},
        {"several intervals, clipped at the start", {{"il", OnBlock(5000, {{20, 100}, {300, 400}})}}, 451, 0},
        {"weigh without il", {{"weigh", OnBlock(5000, {{2000, 2100}})}}, 202, 1949},
        {"il before weigh", {{"il", OnBlock(5000, {{1000, 1400}})}, {"weigh", OnBlock(5000, {{2000, 2100}})}}, 502, 949},
        {"on without intervals", {{"il", OnBlock(5000, {})}}, 5000, 0},
        {"no il or weigh", {}, 5000, 0},
    };
    for (const Case& c : cases) {
        frame->clear();
        frame->chkAutoX->SetChecked(false);
        ORV_Event event = MakeEvent({"x"}, 5000);
        event.diagnostics = c.blocks;
        frame->add_event(event);
        frame->chkAutoX->SetChecked(true); // its click runs the frame change
        EXPECT_EQ(frame->span(), c.span) << c.what;
        EXPECT_EQ(frame->XY->GetXMin(), c.first) << c.what;
        EXPECT_EQ(frame->XY->GetXMax(), c.first + c.span) << c.what;
        EXPECT_TRUE(ui.messages.empty()) << c.what;
    }
}

TEST_F(FrameViewTest, StoredModeShowsTheLastDefaultSpan)
{
    frame->add_event(MakeEvent({"w01"}, 20000));
    EXPECT_EQ(frame->XY->GetXMax(), 20000);
    frame->btnStoredClick(frame->btnStored);
    EXPECT_EQ(frame->span(), 5120u);
    EXPECT_EQ(frame->sbX->GetPosition(), 14880);
    EXPECT_EQ(frame->XY->GetXMin(), 14880);
    EXPECT_EQ(frame->XY->GetXMax(), 20000);
    EXPECT_EQ(frame->sbX->GetLargeChange(), 5120);
    EXPECT_EQ(frame->btnStored->GetFont()->GetColor(), clGreen);

    // One step of the scroll bar moves the view and redraws once.
    int drawn = 0;
    frame->OnDrawn = [&](TObject*) { ++drawn; };
    frame->sbX->SetPosition(14880 - 5120);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(frame->XY->GetXMin(), 9760);
    EXPECT_EQ(frame->XY->GetXMax(), 14880);
}

TEST_F(FrameViewTest, AViewShorterThanTheSpanDisablesScrollingAndIsNotRedrawnByIt)
{
    frame->add_event(MakeEvent({"w01"}, 1000));
    int drawn = 0;
    frame->OnDrawn = [&](TObject*) { ++drawn; };
    frame->update_x_navigation(true);
    EXPECT_FALSE(frame->sbX->GetEnabled());
    EXPECT_EQ(drawn, 0);
}

TEST_F(FrameViewTest, CrossSectionClickPutsIndexesAndSpansOnTheClipboard)
{
    frame->add_event(MakeEvent({"w01", "w02", "w03"}));
    frame->chkXSectionClick(frame->btnXS);
    EXPECT_TRUE(frame->options().cross);
    EXPECT_EQ(frame->btnXS->GetFont()->GetColor(), clRed);
    EXPECT_TRUE(frame->panelXSection->GetVisible());
    EXPECT_EQ(frame->panelXSection->GetWidth(), 100);
    ASSERT_EQ(frame->cross_section().size(), 3u);

    frame->XSClick(frame->XS);
    const QStringList fields = ui.clipboard.split(u';');
    ASSERT_EQ(fields.size(), 6) << ui.clipboard.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fields[2 * i], QString::number(i));
        EXPECT_NEAR(fields[2 * i + 1].toDouble(), 0.99, 1e-5);
    }

    frame->labels()[1]->Click(); // unchecked: no cross-section entry any more
    frame->XSClick(frame->XS);
    EXPECT_EQ(ui.clipboard.count(u';'), 3);

    frame->chkXSectionClick(frame->btnXS);
    EXPECT_FALSE(frame->panelXSection->GetVisible());
    EXPECT_EQ(frame->panelXSection->GetWidth(), 2);

    frame->chkXSectionClick(frame->btnXS);
    frame->clear(); // the cross-section goes with the data
    EXPECT_FALSE(frame->options().cross);
    EXPECT_FALSE(frame->panelXSection->GetVisible());
}

TEST_F(FrameViewTest, TheInfoBarShowsTheNonEmptyLinesOnlyWhileItIsOn)
{
    frame->set_info_text("one\n\ntwo\nthree\n");
    EXPECT_EQ(frame->lblInfo->GetCaption(), "one two three");
    frame->btnInfoClick(frame->btnInfo);
    EXPECT_EQ(frame->lblInfo->GetHeight(), 0);
    frame->set_info_text("other");
    EXPECT_EQ(frame->lblInfo->GetCaption(), "one two three");
}

// --- drawing ------------------------------------------------------------------------------

TEST_F(FrameViewTest, ATraceIsDrawnLessItsOffsetAtTheFirstSampleInView)
{
    ORV_Event event = MakeEvent({"w01"}, 200);
    event.acq_data.a(0).v(Constant(200, 3.0f));
    event.acq_data.a(0).offsets() = {{0, 0.5f}, {100, 2.0f}};
    frame->add_event(event);
    SetYRange(-5, 5);
    frame->draw();
    const uint32_t blue = Rgb(clBlue);
    for (double x : {20.0, 150.0}) {
        EXPECT_EQ(At(x, 2.5), blue) << x;
        EXPECT_NE(At(x, 1.0), blue) << x << ": the later offset is not taken";
        EXPECT_NE(At(x, 3.0), blue) << x;
    }

    frame->chkOffsetsClick(frame->btnZero); // offsets off: the samples as stored
    EXPECT_EQ(At(150, 3.0), blue);
    EXPECT_NE(At(150, 2.5), blue);
}

TEST_F(FrameViewTest, DigitalPulsesFillTheBandBetweenTheSliders)
{
    ORV_Event event(ORV_ACQ_Data(512, 0, 1, 1000, 7));
    event.acq_data.d(0).set_label("axle12");
    event.acq_data.d(0).intervals().add(Intrvl<float>(100, 200));
    frame->add_event(event);
    SetYRange(-10, 10);
    frame->draw();
    EXPECT_TRUE(frame->panelDigitalSliders->GetVisible());
    EXPECT_EQ(frame->labels()[0]->GetCaption(), "D01: axle1");
    const uint32_t blue = Rgb(clBlue);
    // Bottom level: 5 % below the top of the range; top level: the top.
    EXPECT_EQ(At(50, 9.0), blue);
    EXPECT_EQ(At(500, 9.0), blue);
    EXPECT_NE(At(150, 9.0), blue) << "no base line under the pulse";
    EXPECT_EQ(At(150, 9.999), blue);
    EXPECT_NE(At(50, 9.999), blue);
    EXPECT_EQ(At(100, 9.5), blue) << "rising edge";
    EXPECT_EQ(At(200, 9.5), blue) << "falling edge";
    EXPECT_NE(At(50, 5.0), blue);

    // A slider moved past the other one pushes it along.
    frame->scrollDigitalTop->SetPosition(10);
    EXPECT_EQ(frame->scrollDigitalBottom->GetPosition(), 10);
    frame->scrollDigitalBottom->SetPosition(3);
    EXPECT_EQ(frame->scrollDigitalTop->GetPosition(), 3);
    frame->scrollDigitalBottom->SetPosition(60);
    EXPECT_EQ(frame->scrollDigitalTop->GetPosition(), 3);
    // The band now runs from 60 % to 3 % below the top.
    EXPECT_EQ(At(50, -2.0), blue);
    EXPECT_EQ(At(150, 10 - 0.6), blue);
}

TEST_F(FrameViewTest, MarkedPointsGetACircleAndZeroOrHighestPointsADoubleOne)
{
    ORV_Event event = MakeEvent({"w01", "w02"}, 100);
    event.acq_data.a(0).v(Constant(100, -8.0f));
    event.acq_data.a(1).v(Constant(100, -8.0f));
    event.acq_data.a(0).set_pairs({{10, 0.0f}, {20, 3.5f}, {40, 1.0f}});
    event.acq_data.a(1).set_pairs({{60, -1.0f}, {80, -1.0f}});
    frame->add_event(event);
    SetYRange(-10, 10);
    frame->draw();
    const uint32_t background = Pixel(frame->XY, 2, frame->XY->YToPixel(5));
    // The outer circle's top row lies one pixel above the inner one's.
    const auto doubled = [&](double x, double y) {
        const int px = frame->XY->XToPixel(x);
        const int py = frame->XY->YToPixel(y);
        EXPECT_NE(Pixel(frame->XY, px, py - 3), background) << x << "," << y << ": no circle";
        return Pixel(frame->XY, px, py - 4) != background;
    };
    EXPECT_TRUE(doubled(10, 0)) << "zero value";
    EXPECT_TRUE(doubled(20, 3.5)) << "highest point";
    EXPECT_FALSE(doubled(40, 1));
    EXPECT_TRUE(doubled(60, -1)) << "the first of equal highest points";
    EXPECT_FALSE(doubled(80, -1));
}

TEST_F(FrameViewTest, AxleBarsReachHalfTheRangeForTheHeaviestAxle)
{
    ORV_Event event = MakeEvent({"w01"}, 100);
    event.acq_data.a(0).v(Constant(100, -8.0f));
    ORV_Vehicle vehicle;
    vehicle.lane = 4; // lane 0's colour
    for (const auto& [t0, bw] : std::vector<std::pair<float, float>>{{20, 50}, {50, 100}, {80, -20}})
        vehicle.axles.emplace_back(t0, 0.0f, 0.0f, bw, 1.0f, 0.0f);
    event.weighed_vehicles.push_back(vehicle);
    ORV_Vehicle ignored = vehicle; // list A is not drawn
    ignored.axles[0].t0 = 35;
    event.vehicles.push_back(ignored);
    frame->add_event(event);
    SetYRange(-10, 10);
    frame->btnAxleModeClick(frame);
    frame->draw();

    const uint32_t red = Rgb(clRed);
    // The rows of column x that hold the bar's fill.
    const auto fill = [&](double t) {
        const int x = frame->XY->XToPixel(t);
        int top = -1, bottom = -1;
        for (int y = 0; y < static_cast<int>(frame->XY->GetImageHeight()); ++y)
            if (Pixel(frame->XY, x, y) == red) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return std::pair<int, int>(top, bottom);
    };
    // The fill lies inside the outline: one row below the top edge, two rows above the
    // bottom edge, which is exclusive.
    const int zero = frame->XY->YToPixel(0);
    EXPECT_EQ(fill(20), std::make_pair(frame->XY->YToPixel(2.5) + 1, zero - 2));
    EXPECT_EQ(fill(50), std::make_pair(frame->XY->YToPixel(5) + 1, zero - 2));
    EXPECT_EQ(fill(80), std::make_pair(zero + 1, frame->XY->YToPixel(-1) - 2));
    EXPECT_EQ(fill(35).first, -1);

    // Calibrated weights (all 1): every bar reaches half the range.
    frame->chkBw->SetChecked(false);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "If the weight of any of the axles in a vehicle is negative,\nnone of the axles will be visible.");
    EXPECT_EQ(fill(80), std::make_pair(frame->XY->YToPixel(5) + 1, zero - 2));
}

TEST_F(FrameViewTest, TheCrossSectionLineDrawnTwiceLeavesThePictureAsItWas)
{
    frame->add_event(MakeEvent({"w01", "w02", "w03"}));
    SetYRange(0, 5);
    frame->chkXSectionClick(frame->btnXS);
    ASSERT_GT(frame->XS->GetImageWidth(), 10u);
    const QImage before = frame->XS->GetGraphic()->Image().copy();
    frame->draw_cross_section_line(50);
    EXPECT_NE(frame->XS->GetGraphic()->Image(), before);
    frame->draw_cross_section_line(50);
    EXPECT_EQ(frame->XS->GetGraphic()->Image(), before);
    EXPECT_EQ(frame->XS->GetGraphic()->GetCanvas()->GetPen()->GetMode(), pmCopy);

    frame->draw_cross_section_line(100); // past the last sample: nothing
    frame->draw_cross_section_line(-1);
    EXPECT_EQ(frame->XS->GetGraphic()->Image(), before);
}

TEST_F(FrameViewTest, AFailureWhileDrawingShowsTheMessageOnce)
{
    frame->add_event(MakeEvent({"w01"}, 100));
    frame->chkXSectionClick(frame->btnXS);
    frame->set_span(200); // more than the block: the cross-section cannot slice
    frame->draw();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Sorry, something went wrong while drawing graph.\nFirst try to reset the x-range "
                                   "by right-clicking on the width label.\nIf that doesn't work, complain to program "
                                   "author...");
    EXPECT_EQ(frame->labels()[0]->GetCaption(), "A01: w01");
}

// --- autozoom and axle mode ---------------------------------------------------------------

TEST_F(FrameViewTest, AutozoomWidensTheRangeOfTheVisibleChannelsByFivePercent)
{
    ORV_Event event = MakeEvent({"a", "b", "c"}, 11);
    std::vector<float> a(11), b(11);
    for (unsigned k = 0; k < 11; ++k) {
        a[k] = -2.0f + 0.5f * static_cast<float>(k);
        b[k] = 0.8f * static_cast<float>(k);
    }
    event.acq_data.a(0).v(a);
    event.acq_data.a(1).v(b);
    event.acq_data.a(2).v(Constant(11, 100.0f));
    frame->add_event(event);
    frame->labels()[2]->Click();
    frame->autozoom_view(false, false, false);
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMin()), -2.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMax()), 8.5f);

    // Nothing visible: the range stays and nothing is drawn.
    int drawn = 0;
    frame->OnDrawn = [&](TObject*) { ++drawn; };
    frame->labels()[0]->Click();
    frame->labels()[1]->Click();
    drawn = 0;
    frame->autozoom_view(false, false, false);
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMax()), 8.5f);
    EXPECT_EQ(drawn, 0);

    // In view beyond the last sample: the message, the range unchanged.
    frame->labels()[0]->Click();
    frame->XY->SetXMin(50);
    frame->XY->SetXMax(60);
    frame->autozoom_view(false, true, false);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Sorry, cannot find in-view range");
    EXPECT_FLOAT_EQ(static_cast<float>(frame->XY->GetYMax()), 8.5f);
}

TEST_F(FrameViewTest, AxleModeChoosesTheFirstWeighingViewAndLeavesWithAnotherView)
{
    ORV_Event event = MakeEvent({"x"}, 5000);
    event.diagnostics["il1"] = OnBlock(5000, {});
    event.diagnostics["weigh1"] = OnBlock(5000, {{2000, 2100}});
    event.diagnostics["weigh2"] = OnBlock(5000, {});
    frame->add_event(event);
    EXPECT_EQ(frame->cboxView->GetItems(), (QStringList{"acqdata", "il1", "weigh1", "weigh2"}));

    frame->set_axle_mode(true, false);
    EXPECT_EQ(frame->cboxView->GetText(), "weigh1");
    EXPECT_EQ(frame->model().view(), &frame->model().work()->diagnostics.at("weigh1"));
    EXPECT_TRUE(frame->btnAxleMode->GetVisible());
    EXPECT_TRUE(frame->options().axle_mode);
    EXPECT_EQ(frame->btnAxleMode->GetFont()->GetColor(), clRed);
    EXPECT_TRUE(frame->chkBw->GetVisible());
    EXPECT_FALSE(frame->btnAdjUndo->GetVisible());
    EXPECT_TRUE(frame->chkAutoX->GetChecked());
    EXPECT_EQ(frame->actAdj->GetState(), asNormal);

    frame->set_axle_mode(true, false); // already on: nothing changes
    EXPECT_EQ(frame->cboxView->GetText(), "weigh1");

    frame->cboxView->Choose(0);
    EXPECT_FALSE(frame->btnAxleMode->GetVisible());
    EXPECT_FALSE(frame->chkBw->GetVisible());
    EXPECT_FALSE(frame->options().axle_mode);
    EXPECT_EQ(frame->actAdj->GetState(), asSuspended);

    // Choosing weigh2 starts the axle mode on weigh1; choosing weigh2 again shows it.
    frame->cboxView->Choose(3);
    EXPECT_EQ(frame->cboxView->GetText(), "weigh1");
    frame->cboxView->Choose(3);
    EXPECT_EQ(frame->cboxView->GetText(), "weigh2");
    EXPECT_TRUE(frame->btnAxleMode->GetVisible());
}

TEST_F(FrameViewTest, AxleModeWithoutAWeighingViewOnlyStoresTheFlags)
{
    frame->add_event(MakeEvent({"x"}));
    frame->set_axle_mode(false, true);
    EXPECT_FALSE(frame->edit_locked());
    EXPECT_TRUE(frame->first_axle_editable());
    EXPECT_FALSE(frame->btnAxleMode->GetVisible());
    EXPECT_EQ(frame->cboxView->GetItemIndex(), 0);
}

// --- joining ------------------------------------------------------------------------------

TEST_F(FrameViewTest, JoiningMovesTheLaterAxlesBehindTheEarlierBlock)
{
    ORV_Event first = MakeEvent({"w01"}, 100);
    ORV_Event second = MakeEvent({"w01"}, 50);
    ORV_Vehicle v;
    v.axles.emplace_back(10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    first.weighed_vehicles.push_back(v);
    first.vehicles.push_back(v);
    v.axles[0].t0 = 20;
    second.weighed_vehicles.push_back(v);
    second.vehicles.push_back(v);
    frame->add_event(first);
    frame->add_event(second);
    ui.answers = {mrOk};
    frame->lblFrameDblClick(frame->lblFrame);
    ASSERT_EQ(frame->model().frames.size(), 1u);
    const ORV_Event& joined = *frame->model().frames[0].first;
    for (const auto* list : {&joined.vehicles, &joined.weighed_vehicles}) {
        ASSERT_EQ(list->size(), 2u);
        EXPECT_FLOAT_EQ((*list)[0].axles[0].t0, 10.0f);
        EXPECT_FLOAT_EQ((*list)[1].axles[0].t0, 120.0f);
    }
}

// --- current event and view ---------------------------------------------------------------

TEST_F(FrameViewTest, WithoutDataTheAccessorsThrowOrGiveNothing)
{
    try {
        frame->current_view();
        FAIL() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "TframeXYGraph::current_view()");
    }
    EXPECT_THROW(frame->current_event(), std::out_of_range);
    EXPECT_TRUE(frame->events().empty());
    EXPECT_TRUE(frame->view_lines().empty());
}

TEST_F(FrameViewTest, TheCurrentViewIsTheAcquisitionBlockInViewWhateverTheViewShows)
{
    ORV_Event event = MakeEvent({"w01"}, 1000);
    event.diagnostics["weigh"] = OnBlock(1000, {});
    event.vehicles.emplace_back();
    frame->add_event(event);
    frame->cboxView->Choose(1);
    frame->set_span(100);
    frame->update_x_navigation(false, 100);
    ASSERT_EQ(frame->XY->GetXMin(), 100);

    const ORV_Event view = frame->current_view();
    ASSERT_EQ(view.acq_data.number_of_samples(), 100u);
    EXPECT_EQ(view.acq_data.number_of_analogue_channels(), 1u);
    EXPECT_FLOAT_EQ(view.acq_data.a(0)[0], event.acq_data.a(0)[100]);
    EXPECT_TRUE(view.vehicles.empty());
    EXPECT_TRUE(view.diagnostics.empty());
    EXPECT_EQ(frame->view_lines().size(), 1001u) << "every sample of the weigh block";

    frame->XY->SetXMin(-50);
    EXPECT_THROW(frame->current_view(), std::out_of_range);
    frame->XY->SetXMin(0);
    frame->XY->SetXMax(1001);
    EXPECT_THROW(frame->current_view(), std::out_of_range);
    frame->XY->SetXMax(1000);
    EXPECT_EQ(frame->current_view().acq_data.number_of_samples(), 1000u);
}

TEST_F(FrameViewTest, ViewTextHasAHeaderOfTheVisibleLabelsAndALinePerSample)
{
    ORV_Event event = MakeEvent({"w01 left", "w02", ""}, 3, 512, 1);
    event.acq_data.d(0).set_label("axle12");
    frame->add_event(event);
    const std::vector<std::string> lines = frame->view_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "t\tA01:w01\tA02:w02\t\tD04:axle1") << "an unnamed channel gives an empty cell";
    EXPECT_EQ(lines[1], "0\t1\t2\t3\t0");
    EXPECT_EQ(lines[2].substr(0, lines[2].find('\t')), "0.00195312");
}
