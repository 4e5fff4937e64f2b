// The graph frame's scale labels, cursor read-out, mouse gestures, range labels and
// axle editing, driven as a user drives them where it matters.
#include "frames/orvel_f_framexygraph.h"
#include "orv/orv_conf.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"

#include "frame_fixture.h"
#include "scripted_ui.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

std::string Text(const TControl* c)
{
    return dynamic_cast<const TStaticText*>(c)->GetCaption().toStdString();
}

// A shown frame over an event of 5120 samples at 512 Hz recorded at 13:45:30.123 on
// 12 May 2010.
class FrameMouseTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        frame->chkAutoY->SetChecked(false);
        ORV_Event event = MakeEvent({"a", "b"}, 5120);
        event.acq_data.set_timestamp(0, Timestamp(1273671930, 123000));
        frame->add_event(std::move(event));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(window.windowHandle(), QPoint(1, 1));
    }

    TXYMultiGraph* XY() const { return frame->XY; }
    QPoint At(int x, int y) const { return XY()->mapTo(&window, QPoint(x, y)); }
    void Move(int x, int y) { QTest::mouseMove(window.windowHandle(), At(x, y)); }
    // Brings the pointer onto the graph at (x, y). Whether the window system reports
    // the crossing for a synthetic move depends on where it last saw the pointer, so
    // the graph is told of the entry the way the window system tells it.
    void Enter(int x, int y)
    {
        if (!XY()->underMouse()) {
            QEnterEvent enter(QPointF(x, y), QPointF(At(x, y)), QPointF(window.mapToGlobal(At(x, y))));
            QApplication::sendEvent(XY(), &enter);
        }
        Move(x, y);
    }
    void Press(Qt::MouseButton b, int x, int y) { QTest::mousePress(window.windowHandle(), b, {}, At(x, y)); }
    void Release(Qt::MouseButton b, int x, int y) { QTest::mouseRelease(window.windowHandle(), b, {}, At(x, y)); }
    void Click(Qt::MouseButton b, int x, int y)
    {
        Press(b, x, y);
        Release(b, x, y);
    }
    // Shows `samples_per_pixel` samples per pixel from sample 0.
    void XScale(double samples_per_pixel)
    {
        frame->span = static_cast<unsigned>((XY()->GetImageWidth() - 1) * samples_per_pixel);
        frame->update_x_navigation(false, 0);
    }
    // `value_per_pixel` per pixel row, the top row showing `top`.
    void YScale(double value_per_pixel, double top = 1)
    {
        XY()->SetYMax(top);
        XY()->SetYMin(top - (XY()->GetImageHeight() - 1) * value_per_pixel);
        frame->draw();
    }
    QImage Picture() const { return XY()->GetGraphic()->Image(); }

    size_t Beeps() const { return ui.beeps.size(); }
};

TEST_F(FrameMouseTest, ScaleLabelsShowWidthViewAndEventTimeOrNoData)
{
    EXPECT_EQ(Text(frame->lblGraphWidth), "Width: 00:10.000");
    EXPECT_EQ(Text(frame->lblXMax), "View: 13:45:30.123 .. 13:45:40.123");
    EXPECT_EQ(Text(frame->lblTimestamp), "Event:   2010-05-12     13:45:30.123");
    XY()->SetYMax(4);
    XY()->SetYMin(-0.5);
    EXPECT_EQ(Text(frame->lblYMax), "4.000");
    EXPECT_EQ(Text(frame->lblYMin), "-0.500");
    EXPECT_EQ(frame->XS->GetXMin(), 4) << "the cross-section's x axis follows the values, largest left";
    EXPECT_EQ(frame->XS->GetXMax(), -0.5);

    frame->clear();
    EXPECT_EQ(Text(frame->lblGraphWidth), "Width: <NO DATA>");
    EXPECT_EQ(Text(frame->lblXMax), "View: <NO DATA>");
    EXPECT_EQ(Text(frame->lblTimestamp), "Timestamp: <NO DATA>");
}

TEST_F(FrameMouseTest, CursorShowsTimeAndSignedValueAndLeavingHidesThem)
{
    YScale(0.01);
    Enter(100, 50);
    EXPECT_TRUE(frame->lblX->GetVisible());
    EXPECT_TRUE(frame->lblY->GetVisible());
    frame->XYCoordsChange(XY(), 512, 0);
    EXPECT_EQ(Text(frame->lblX), "13:45:31.123");
    EXPECT_EQ(Text(frame->lblY), "+0.000");
    frame->XYCoordsChange(XY(), 512, -0.5);
    EXPECT_EQ(Text(frame->lblY), "-0.500");
    QTest::mouseMove(window.windowHandle(), QPoint(1, 1));
    EXPECT_FALSE(frame->lblX->GetVisible());
    EXPECT_FALSE(frame->lblY->GetVisible());
    EXPECT_EQ(frame->last_cursor_x, FLT_MAX);
}

TEST_F(FrameMouseTest, MeasurementReadsDistanceValueTimeAndFrequency)
{
    frame->work_event->speed.speed(0) = 20;
    frame->work_event->speed.speeds(0).insert(20);
    ASSERT_TRUE(frame->work_event->speed.has_speeds(0));
    XScale(4);
    YScale(0.0025);
    const int x = 300, y = 100;
    Enter(x, y);
    Click(Qt::LeftButton, x, y);
    Move(x - 64, y + 100);
    EXPECT_EQ(Text(frame->lblInfo), "Dx1: 10m,   Dy: 0.25,   Dt: 00.500s / 2Hz / 256 samples");
    Move(x + 64, y + 100);
    EXPECT_EQ(Text(frame->lblInfo), "Dx1: -10m,   Dy: 0.25,   Dt: 00.500s / 2Hz / 256 samples")
        << "right of the first click the distance is negative";
}

TEST_F(FrameMouseTest, MeasurementOfMoreThanAMinuteShowsTheWholeInterval)
{
    frame->work_event->speed.speed(0) = 20;
    frame->work_event->speed.speeds(0).insert(20);
    frame->measuring = true;
    frame->gesture_button = mbLeft;
    XY()->SetXMin(0);
    XY()->SetXMax(61.5 * 512 * 2);
    const int s = XY()->XToPixel(0);
    frame->markers = {TPLInfo{0, s, 10}};
    frame->XYCoordsChange(XY(), XY()->PixelToX(XY()->XToPixel(61.5 * 512)), 0);
    const std::string text = Text(frame->lblInfo);
    EXPECT_NE(text.find("Dt: 01:01."), std::string::npos) << text;
    EXPECT_NE(text.find("Dx1: -1.2"), std::string::npos) << "distances count the minute too: " << text;
}

TEST_F(FrameMouseTest, ChannelReadOutNamesTheNearestChannelWithinItsSamples)
{
    frame->btnZero->Tag = 0;
    frame->XYCoordsChange(XY(), 10.2, 2.1);
    EXPECT_EQ(Text(frame->lblInfo), "A02: b: 2.1 = 3%/104%, max: 53, min:2, delta:51, sample: 10");
    // A channel shorter than the block has no sample under a cursor beyond its end.
    ORV_ACQ_Analogue_Data shorter(5);
    shorter.v(std::vector<float>(5, 2.0f));
    frame->view->a(1) = shorter;
    frame->XYCoordsChange(XY(), 100, 2.1);
    EXPECT_EQ(Text(frame->lblInfo).substr(0, 7), "A01: a:");
}

// One vehicle among three, with bit 0 of its flags clear, on the first lane.
ORV_Vehicle Vehicle(float t_first, float t_second)
{
    ORV_Vehicle v;
    v.vehicle_timestamp = Timestamp(1273671931, 250000);
    v.lane = 0;
    v.subclass = 61;
    v.groups = "12";
    v.set_v(81.4f / 3.6f, 1);
    v.axles = {ORV_Axle(t_first, 0, 0, 40, 100.062f, 0), ORV_Axle(t_second, 0, 0, 30, 100.062f, 0),
               ORV_Axle(t_second + 50, 0, 0, 30, 149.7987f, 0)};
    v.axle_distance = {3.45f, 1.3f};
    return v;
}

TEST_F(FrameMouseTest, VehicleLineDescribesTheNearestAxleAndTheSpacingOfTheCursor)
{
    ORV_Event event = *frame->work_event;
    event.weighed_vehicles = {Vehicle(10, 20), Vehicle(1000, 1100), Vehicle(3000, 3100)};
    event.diagnostics["il"] = event.acq_data;
    frame->clear();
    frame->add_event(std::move(event));
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_EQ(Text(frame->lblVeh),
              "13:45:31.250  s2/3  ln:1  cls:61  grp:12  v:81.4km/h  GVW:35.67t  [W2: 10.20t]  <A1: 3.45m>");
    EXPECT_EQ(frame->near_axle, &frame->work_event->weighed_vehicles[1].axles[1]);
    EXPECT_EQ(frame->near_gap, 0);

    for (int i = 0; i < frame->cboxView->GetCount(); ++i)
        if (frame->cboxView->GetItem(i) == QStringLiteral("il"))
            frame->cboxView->SetItemIndex(i);
    ASSERT_EQ(frame->cboxView->GetText(), QStringLiteral("il"));
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_NE(Text(frame->lblVeh).find("[W2: 30IL]"), std::string::npos) << Text(frame->lblVeh);

    // Fewer spacings than axles: the missing spacing is not read.
    frame->work_event->weighed_vehicles[1].axle_distance.clear();
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_EQ(Text(frame->lblVeh).find("<A"), std::string::npos);
}

TEST_F(FrameMouseTest, TimeRangeBelowSixteenSamplesBeepsAndAboveZoomsToItsWholeSamples)
{
    XScale(0.1);
    // The first columns whose range from column 100 is at least 15.5 and 16.5 samples.
    const auto column = [&](double width) {
        int x = 100;
        while (XY()->PixelToX(x) - XY()->PixelToX(100) < width)
            ++x;
        return x;
    };
    const int narrow = column(15.5), wide = column(16.5);
    ASSERT_LT(XY()->PixelToX(narrow) - XY()->PixelToX(100), 16);
    ASSERT_LT(XY()->PixelToX(wide) - XY()->PixelToX(100), 17);
    const double start = XY()->PixelToX(100);
    const size_t before = Beeps();
    Click(Qt::RightButton, 100, 50);
    Move(narrow, 52);
    Click(Qt::RightButton, narrow, 52);
    EXPECT_EQ(Beeps(), before + 1) << "15.9 samples";
    EXPECT_EQ(frame->span, static_cast<unsigned>((XY()->GetImageWidth() - 1) * 0.1));

    frame->draw();
    Click(Qt::RightButton, 100, 50);
    Move(wide, 52);
    Click(Qt::RightButton, wide, 52);
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_EQ(frame->span, 16u) << "16.7 samples";
    EXPECT_NEAR(XY()->GetXMin(), start, 1.0);
    EXPECT_FALSE(frame->measuring);
}

TEST_F(FrameMouseTest, ValueRangeBelowAThousandthBeepsAndAboveApplies)
{
    YScale(0.0001, 2);
    const size_t before = Beeps();
    Click(Qt::RightButton, 100, 50);
    Move(101, 59);
    Click(Qt::RightButton, 101, 59);
    EXPECT_EQ(Beeps(), before + 1) << "0.0009";
    frame->draw();
    Click(Qt::RightButton, 100, 50);
    Move(101, 70);
    Click(Qt::RightButton, 101, 70);
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_NEAR(XY()->GetYMax() - XY()->GetYMin(), 0.002, 1e-6);
    EXPECT_EQ(Text(frame->lblYMax), FormatFloat(QStringLiteral("0.000"), XY()->GetYMax()).toStdString());
}

TEST_F(FrameMouseTest, SecondClickWithTheOtherButtonBeepsAndTheGestureGoesOn)
{
    ui.clipboard = QStringLiteral("kept");
    Click(Qt::LeftButton, 100, 50);
    Move(150, 60);
    const size_t before = Beeps();
    Click(Qt::RightButton, 150, 60);
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_TRUE(frame->measuring);
    Click(Qt::LeftButton, 150, 60);
    EXPECT_FALSE(frame->measuring);
    EXPECT_EQ(ui.clipboard, QStringLiteral("kept")) << "a gesture writes nothing, so it clears nothing";
}

TEST_F(FrameMouseTest, MarkersInvertThePictureAndLeaveItAsItWas)
{
    Move(100, 50);
    const QImage with_cross = Picture();
    QTest::mouseMove(window.windowHandle(), QPoint(1, 1));
    const QImage clean = Picture();
    EXPECT_NE(with_cross, clean);
    Move(120, 70);
    Press(Qt::LeftButton, 120, 70);
    Release(Qt::LeftButton, 120, 70);
    Move(200, 90);
    EXPECT_EQ(frame->markers.size(), 3u);
    EXPECT_NE(Picture(), clean);
    Click(Qt::LeftButton, 200, 90);
    EXPECT_TRUE(frame->markers.empty());
    EXPECT_EQ(Picture(), clean) << "the measurement's markers are gone byte for byte";
    const std::vector<TPLInfo> list{{1, 10, 10}, {0, 30, 30}};
    frame->draw_markers(&list);
    frame->take_markers();
    EXPECT_EQ(Picture(), clean);
}

TEST_F(FrameMouseTest, RangeLabelsZoomResetAndAutozoom)
{
    XY()->SetYMax(4);
    XY()->SetYMin(0);
    QTest::mouseClick(frame->lblYMin, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(XY()->GetYMin(), -2);
    EXPECT_DOUBLE_EQ(XY()->GetYMax(), 6);
    QTest::mouseClick(frame->lblYMin, Qt::RightButton);
    EXPECT_FLOAT_EQ(static_cast<float>(XY()->GetYMax()), 10.24f);
    EXPECT_FLOAT_EQ(static_cast<float>(XY()->GetYMin()), -10.24f);

    // Channel a runs 1 .. 52.19, channel b 2 .. 53.19.
    QTest::mouseClick(frame->lblYMax, Qt::RightButton);
    EXPECT_NEAR(XY()->GetYMax(), 53.19 + 0.05 * 52.19, 1e-3);
    XScale(1);
    QTest::mouseClick(frame->lblYMax, Qt::LeftButton);
    EXPECT_LT(XY()->GetYMax(), 20) << "fitted to the samples in view";
    const size_t before = Beeps();
    QTest::mouseClick(frame->lblYMax, Qt::MiddleButton);
    QTest::mouseClick(frame->lblYMin, Qt::MiddleButton);
    EXPECT_EQ(Beeps(), before + 2);
}

TEST_F(FrameMouseTest, WidthLabelZoomsToTheVehicleOnTheBridge)
{
    ORV_ACQ_Data il(512, 0, 1, 5120, 7);
    il.set_timestamp(0, Timestamp(1273671930, 0));
    il.d(0).set_label("on");
    il.d(0).intervals().add(Intrvl<float>(1000, 3000));
    frame->work_event->diagnostics["il"] = il;
    QTest::mouseClick(frame->lblGraphWidth, Qt::LeftButton);
    EXPECT_EQ(frame->span, 2102u);
    EXPECT_DOUBLE_EQ(XY()->GetXMin(), 949);
    EXPECT_DOUBLE_EQ(XY()->GetXMax(), 3051);
    QTest::mouseClick(frame->lblGraphWidth, Qt::RightButton);
    EXPECT_EQ(frame->span, 5120u);
    EXPECT_DOUBLE_EQ(XY()->GetXMin(), 0);
}

// --- editing ------------------------------------------------------------------------

class FrameEditTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ORV_Event event = MakeEvent({"a"}, 5120);
        ORV_Vehicle v;
        v.lane = 0;
        v.groups = "12";
        v.set_v(10, 1);
        const float m = 10.0f / 512; // metres per sample
        v.axles = {ORV_Axle(500, 0, m, 10, 50, 0), ORV_Axle(1000, 0, m, 20, 50, 0), ORV_Axle(1200, 0, m, 30, 50, 0)};
        v.calc_axle_distances();
        event.weighed_vehicles = {v};
        frame->add_event(std::move(event));
        // A grouping distance of 1 m lets the 1.35 m of an axle split pass.
        ORV_Conf conf(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
        conf.set("classes", "group_max_distance__m", "1.0");
        frame->vehicle_classes = std::make_unique<ORV_Vehicle_Classes>();
        frame->vehicle_classes->conf(conf);
        frame->edit_locked = false;
        frame->first_axle_editable = true;
        Select(1000);
    }
    void Select(float x)
    {
        frame->XYCoordsChange(frame->XY, x, 0);
        ASSERT_NE(frame->near_axle, nullptr);
    }
    ORV_Vehicle& Vehicle() { return frame->work_event->weighed_vehicles.at(0); }
    std::vector<float> T0()
    {
        std::vector<float> t;
        for (const ORV_Axle& a : Vehicle().axles)
            t.push_back(a.t0);
        return t;
    }
    size_t Beeps() const { return ui.beeps.size(); }
};

TEST_F(FrameEditTest, DeleteSplitAndSplitVehicle)
{
    frame->actAdjDel->Execute();
    EXPECT_EQ(T0(), (std::vector<float>{500, 1200}));
    EXPECT_NE(Vehicle().flags & 0x80000u, 0u);
    Select(1200);
    const size_t before = Beeps();
    frame->actAdjDel->Execute();
    EXPECT_EQ(Beeps(), before + 1) << "two axles remain";
    frame->actAdjUndo->Execute();
    EXPECT_EQ(T0(), (std::vector<float>{500, 1000, 1200}));

    Select(1000);
    frame->actAdjSplit2->Execute();
    ASSERT_EQ(Vehicle().axles.size(), 4u);
    EXPECT_NEAR(Vehicle().axles[1].t0, 965.44f, 1e-3);
    EXPECT_NEAR(Vehicle().axles[2].t0, 1034.56f, 1e-3);
    frame->actAdjUndo->Execute();
    Select(1000);
    frame->actAdjSplit3->Execute();
    ASSERT_EQ(Vehicle().axles.size(), 5u);
    EXPECT_NEAR(Vehicle().axles[1].t0, 930.88f, 1e-3);
    EXPECT_NEAR(Vehicle().axles[2].t0, 1000.0f, 1e-3);
    EXPECT_NEAR(Vehicle().axles[3].t0, 1069.12f, 1e-3);

    Select(950); // in the spacing after the second axle of five
    frame->actAdjSplitVehicle->Execute();
    ASSERT_EQ(frame->work_event->weighed_vehicles.size(), 2u);
    EXPECT_EQ(frame->work_event->weighed_vehicles[0].axles.size(), 2u);
    EXPECT_EQ(frame->work_event->weighed_vehicles[1].axles.size(), 3u);
    EXPECT_NE(frame->work_event->weighed_vehicles[1].flags & 0x200000u, 0u);
}

TEST_F(FrameEditTest, SplittingWithoutTableOrSpeedIsRefused)
{
    Vehicle().set_v(0, 1);
    const size_t before = Beeps();
    frame->actAdjSplit2->Execute();
    frame->vehicle_classes.reset();
    Vehicle().set_v(10, 1);
    frame->actAdjSplit3->Execute();
    EXPECT_EQ(Beeps(), before + 2);
    EXPECT_EQ(T0(), (std::vector<float>{500, 1000, 1200}));
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
}

TEST_F(FrameEditTest, EqualiseAndRaiseWeights)
{
    Vehicle().groups = "3";
    frame->actAdjEqual->Execute();
    for (const ORV_Axle& a : Vehicle().axles)
        EXPECT_FLOAT_EQ(a.bw, 20);
    Vehicle().axles[1].bw = 100;
    frame->actAdjUpUp->Execute();
    EXPECT_NEAR(Vehicle().axles[1].bw, 119.62f, 1e-3);
    Vehicle().axles[1].cw = 0;
    const size_t before = Beeps();
    frame->actAdjUp->Execute();
    EXPECT_EQ(Beeps(), before + 1);
}

TEST_F(FrameEditTest, ShortcutsOnALockedFrameBeepAndUndoRestores)
{
    frame->set_axle_mode(true, false);
    frame->edit_locked = true;
    frame->actAdj->SetState(asNormal);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Select(1000);
    const ORV_Vehicle original = Vehicle();
    const size_t before = Beeps();
    for (const auto& [key, mods] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_D, Qt::ControlModifier},
             {Qt::Key_S, Qt::ControlModifier},
             {Qt::Key_A, Qt::ControlModifier},
             {Qt::Key_Q, Qt::ControlModifier},
             {Qt::Key_W, Qt::ControlModifier},
             {Qt::Key_P, Qt::ControlModifier},
             {Qt::Key_R, Qt::ControlModifier},
             {Qt::Key_E, Qt::ControlModifier},
             {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier},
             {Qt::Key_U, Qt::ControlModifier},
             {Qt::Key_N, Qt::ControlModifier},
             {Qt::Key_N, Qt::ControlModifier | Qt::AltModifier}})
        QTest::keyClick(&window, key, mods);
    EXPECT_EQ(Beeps(), before + 12);
    EXPECT_EQ(Vehicle(), original);

    frame->edit_locked = false;
    frame->actAdjDel->Execute();
    ASSERT_EQ(Vehicle().axles.size(), 2u);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Vehicle().axles.size(), 3u);
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
}

} // namespace
