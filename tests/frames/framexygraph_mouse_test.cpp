// The graph frame's scale labels, cursor read-out, mouse gestures, range labels and
// axle editing, driven as a user drives them where it matters.
#include "app/frames/orvel_f_framexygraph.h"
#include "orv/orv_conf.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"

#include "frame_fixture.h"
#include "scripted_ui.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QScopeGuard>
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
        frame->add_event(ShownEvent());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(window.windowHandle(), QPoint(1, 1));
    }
    virtual ORV_Event ShownEvent()
    {
        ORV_Event event = MakeEvent({"a", "b"}, 5120);
        event.acq_data.set_timestamp(0, Timestamp(1273671930, 123000));
        return event;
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
    void Press(Qt::MouseButton b, int x, int y, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(window.windowHandle(), b, keys, At(x, y));
    }
    void Release(Qt::MouseButton b, int x, int y) { QTest::mouseRelease(window.windowHandle(), b, {}, At(x, y)); }
    void Click(Qt::MouseButton b, int x, int y)
    {
        Press(b, x, y);
        Release(b, x, y);
    }
    // Shows `samples_per_pixel` samples per pixel from sample 0.
    void XScale(double samples_per_pixel)
    {
        frame->set_span(static_cast<unsigned>((XY()->GetImageWidth() - 1) * samples_per_pixel));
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
    // The control pixel column of a sample and row of a value.
    int Column(double sample) const { return XY()->XToPixel(sample) + static_cast<int>(XY()->GetLeftMargin()); }
    int Row(double value) const { return XY()->YToPixel(value) + static_cast<int>(XY()->GetTopMargin()); }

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
    EXPECT_EQ(frame->last_cursor_x(), FLT_MAX);
}

TEST_F(FrameMouseTest, MeasurementReadsDistanceValueTimeAndFrequency)
{
    frame->model().work()->speed.speed(0) = 20;
    frame->model().work()->speed.speeds(0).insert(20);
    ASSERT_TRUE(frame->model().work()->speed.has_speeds(0));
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
    frame->model().work()->speed.speed(0) = 20;
    frame->model().work()->speed.speeds(0).insert(20);
    frame->set_measuring(true, mbLeft);
    XY()->SetXMin(0);
    XY()->SetXMax(61.5 * 512 * 2);
    const int s = XY()->XToPixel(0);
    frame->set_markers({TPLInfo{0, s, 10}});
    frame->XYCoordsChange(XY(), XY()->PixelToX(XY()->XToPixel(61.5 * 512)), 0);
    const std::string text = Text(frame->lblInfo);
    EXPECT_NE(text.find("Dt: 01:01."), std::string::npos) << text;
    EXPECT_NE(text.find("Dx1: -1.2"), std::string::npos) << "distances count the minute too: " << text;
}

TEST_F(FrameMouseTest, TimeStampHintNearTheBottomEdgeNamesTheFirstStampInReach)
{
    XScale(4);
    frame->model().view()->set_timestamp(1000, Timestamp(1273671932, 76000));
    frame->model().view()->set_timestamp(1010, Timestamp(1273671932, 96000));
    const int bottom = XY()->height();
    const int between = Column(1005);
    const struct {
        int x, y;
        const char* info; // null: the channel read-out
    } cases[] = {
        {between, bottom - 1, "13:45:32.076"},
        {between, bottom - 8, "13:45:32.076"},
        {Column(1010) + 8, bottom - 3, "13:45:32.096"},
        {Column(1000) - 8, bottom - 3, "13:45:32.076"},
        {between, bottom - 9, nullptr},
        {Column(1010) + 9, bottom - 3, nullptr},
    };
    Enter(between, 50);
    for (const auto& c : cases) {
        Move(c.x, c.y);
        const std::string info = Text(frame->lblInfo);
        if (c.info)
            EXPECT_EQ(info, c.info) << c.x << "," << c.y;
        else
            EXPECT_EQ(info.substr(0, 5), "A01: ") << c.x << "," << c.y << ": " << info;
    }
}

TEST_F(FrameMouseTest, ChannelReadOutNamesTheNearestChannelWithinItsSamples)
{
    frame->chkOffsetsClick(frame->btnZero); // traces with their offsets
    frame->XYCoordsChange(XY(), 10.2, 2.1);
    EXPECT_EQ(Text(frame->lblInfo), "A02: b: 2.1 = 3%/104%, max: 53, min:2, delta:51, sample: 10");
    // A channel shorter than the block has no sample under a cursor beyond its end.
    ORV_ACQ_Analogue_Data shorter(5);
    shorter.v(std::vector<float>(5, 2.0f));
    frame->model().view()->a(1) = shorter;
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
    ORV_Event event = *frame->model().work();
    event.weighed_vehicles = {Vehicle(10, 20), Vehicle(1000, 1100), Vehicle(3000, 3100)};
    event.diagnostics["il"] = event.acq_data;
    frame->clear();
    frame->add_event(std::move(event));
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_EQ(Text(frame->lblVeh),
              "13:45:31.250  s2/3  ln:1  cls:61  grp:12  v:81.4km/h  GVW:35.67t  [W2: 10.20t]  <A1: 3.45m>");
    EXPECT_EQ(frame->near_axle(), &frame->model().work()->weighed_vehicles[1].axles[1]);
    EXPECT_EQ(frame->near_gap(), 0);

    for (int i = 0; i < frame->cboxView->GetCount(); ++i)
        if (frame->cboxView->GetItem(i) == QStringLiteral("il"))
            frame->cboxView->SetItemIndex(i);
    ASSERT_EQ(frame->cboxView->GetText(), QStringLiteral("il"));
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_NE(Text(frame->lblVeh).find("[W2: 30IL]"), std::string::npos) << Text(frame->lblVeh);

    // Fewer spacings than axles: the missing spacing is not read.
    frame->model().work()->weighed_vehicles[1].axle_distance.clear();
    frame->XYCoordsChange(XY(), 1090, 0);
    EXPECT_EQ(Text(frame->lblVeh).find("<A"), std::string::npos);
}

TEST_F(FrameMouseTest, AWindowOpeningUnderThePointerReadsOutItsPlaceWithoutAMove)
{
    ORV_Event event = *frame->model().work();
    event.weighed_vehicles = {Vehicle(10, 20), Vehicle(1000, 1100), Vehicle(3000, 3100)};
    frame->clear();
    frame->add_event(std::move(event));
    XScale(4);
    YScale(0.0025);
    const QPoint before = QCursor::pos();
    const auto restore = qScopeGuard([&] { QCursor::setPos(before); });
    // The pointer rests on sample 1088 at the value 0.5; the window opens under it. The
    // offscreen pointer is placed (and its move handled) while no window lies under it,
    // and the window system then tells the window that the pointer is in it, without a
    // move.
    const QPoint pointer = At(Column(1088), Row(0.5));
    window.hide();
    QCoreApplication::processEvents();
    QCursor::setPos(window.mapToGlobal(pointer));
    QCoreApplication::processEvents();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QEnterEvent enter(pointer, pointer, window.mapToGlobal(QPointF(pointer)));
    QApplication::sendEvent(window.windowHandle(), &enter);
    QCoreApplication::processEvents();

    EXPECT_TRUE(frame->lblX->GetVisible());
    EXPECT_EQ(Text(frame->lblX), "13:45:32.248");
    EXPECT_EQ(Text(frame->lblY), "+0.500");
    EXPECT_EQ(Text(frame->lblVeh),
              "13:45:31.250  s2/3  ln:1  cls:61  grp:12  v:81.4km/h  GVW:35.67t  [W2: 10.20t]  <A1: 3.45m>");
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
    EXPECT_EQ(frame->span(), static_cast<unsigned>((XY()->GetImageWidth() - 1) * 0.1));

    frame->draw();
    Click(Qt::RightButton, 100, 50);
    Move(wide, 52);
    Click(Qt::RightButton, wide, 52);
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_EQ(frame->span(), 16u) << "16.7 samples";
    EXPECT_NEAR(XY()->GetXMin(), start, 1.0);
    EXPECT_FALSE(frame->measuring());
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
    EXPECT_TRUE(frame->measuring());
    Click(Qt::LeftButton, 150, 60);
    EXPECT_FALSE(frame->measuring());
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
    EXPECT_EQ(frame->markers().size(), 3u);
    EXPECT_NE(Picture(), clean);
    Click(Qt::LeftButton, 200, 90);
    EXPECT_TRUE(frame->markers().empty());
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

TEST_F(FrameTest, WidthLabelTellsItsClicksFromTheStartAndInStoredMode)
{
    EXPECT_EQ(frame->lblGraphWidth->GetHint().toStdString(),
              "|Width of data in view. Click: Left..zoom to on-bridge portion in 'weigh' or 'il', Right..full signal");
    frame->btnStoredClick(nullptr);
    EXPECT_EQ(frame->lblGraphWidth->GetHint().toStdString(),
              "Width of data in view|Click: Left..zoom to on-bridge portion in 'weigh' or 'il', Right..full signal");
}

TEST_F(FrameMouseTest, WidthLabelZoomsToTheVehicleOnTheBridge)
{
    ORV_ACQ_Data il(512, 0, 1, 5120, 7);
    il.set_timestamp(0, Timestamp(1273671930, 0));
    il.d(0).set_label("on");
    il.d(0).intervals().add(Intrvl<float>(1000, 3000));
    frame->model().work()->diagnostics["il"] = il;
    QTest::mouseClick(frame->lblGraphWidth, Qt::LeftButton);
    EXPECT_EQ(frame->span(), 2102u);
    EXPECT_DOUBLE_EQ(XY()->GetXMin(), 949);
    EXPECT_DOUBLE_EQ(XY()->GetXMax(), 3051);
    QTest::mouseClick(frame->lblGraphWidth, Qt::RightButton);
    EXPECT_EQ(frame->span(), 5120u);
    EXPECT_DOUBLE_EQ(XY()->GetXMin(), 0);
}

// --- editing ------------------------------------------------------------------------

// A classification table whose axle groups reach `metres`.
std::unique_ptr<ORV_Vehicle_Classes> GroupingClasses(const char* metres)
{
    ORV_Conf conf(std::string(ORV_FIXTURES_DIR) + "/vehicle_classes/vehicle_classes.conf", true);
    conf.set("classes", "group_max_distance__m", metres);
    auto classes = std::make_unique<ORV_Vehicle_Classes>();
    classes->conf(conf);
    return classes;
}

// What the frame tells its host: refusals and the alt flag of the last vehicle change.
struct Told {
    void Listen(TframeXYGraph* frame)
    {
        frame->OnRefused = [this](TObject*, const std::string&, const std::string& text) { refusals.push_back(text); };
        frame->OnVehiclesChanged = [this](TObject*, ORV_Event*, const bool& a) { alt.push_back(a); };
        frame->OnWeightsChanged = [this](TObject*, ORV_Event*) { ++weights; };
    }
    std::vector<std::string> refusals;
    std::vector<bool> alt;
    int weights = 0;
};

// A frame unlocked for editing, shown in a weighing view, over one vehicle of four axles
// in groups "121" passing samples 500, 1000, 1200 and 1700 at 10 m/s; 4 samples per
// pixel, values from 2 at the top, 0.01 per pixel row.
class FrameDragTest : public FrameMouseTest {
protected:
    void SetUp() override
    {
        FrameMouseTest::SetUp();
        told.Listen(frame);
        frame->set_vehicle_classes(GroupingClasses("1.0"));
        frame->set_axle_mode(false, false);
        ASSERT_EQ(frame->cboxView->GetText(), QStringLiteral("weigh"));
        ASSERT_TRUE(frame->btnAxleMode->GetVisible());
        XScale(4);
        YScale(0.01, 2);
        original = Vehicle();
    }
    ORV_Event ShownEvent() override
    {
        ORV_Event event = MakeEvent({"a"}, 5120);
        ORV_Vehicle v;
        v.lane = 0;
        v.groups = "121";
        v.flags = vehicle_flag::multiple_presence | vehicle_flag::negative_load;
        v.set_v(10, 1);
        const float m = 10.0f / 512; // metres per sample
        v.axles = {ORV_Axle(500, 0, m, 10, 50, 0), ORV_Axle(1000, 0, m, 20, 50, 0), ORV_Axle(1200, 0, m, 30, 50, 0),
                   ORV_Axle(1700, 0, m, 40, 50, 0)};
        v.calc_axle_distances();
        event.weighed_vehicles = {v};
        for (const char* name : {"weigh", "weigh2", "weighing"})
            event.diagnostics[name] = event.acq_data;
        return event;
    }
    ORV_Vehicle& Vehicle() { return frame->model().work()->weighed_vehicles.at(0); }
    // Presses with the keys at `from`, moves through `to` and releases at its end.
    void Drag(Qt::MouseButton b, Qt::KeyboardModifiers keys, QPoint from, const std::vector<QPoint>& to)
    {
        Enter(from.x(), from.y());
        Press(b, from.x(), from.y(), keys);
        for (const QPoint& p : to)
            Move(p.x(), p.y());
        Release(b, to.back().x(), to.back().y());
    }
    void ShowView(const char* name)
    {
        frame->cboxView->SetItemIndex(static_cast<int>(frame->cboxView->GetItems().indexOf(QString::fromLatin1(name))));
        frame->cboxViewChange(frame->cboxView);
        ASSERT_EQ(frame->cboxView->GetText(), QString::fromLatin1(name));
        XScale(4);
        YScale(0.01, 2);
    }

    ORV_Vehicle original;
    Told told;
};

// The axles of the drag fixture's vehicle that a drag at its second axle acts on, by the
// keys held at the press: its group with Ctrl, it and the later axles with Shift.
const struct {
    Qt::KeyboardModifiers keys;
    std::vector<bool> axles;
} kDragSets[] = {
    {{}, {false, true, false, false}},
    {Qt::ControlModifier, {false, true, true, false}},
    {Qt::ShiftModifier, {false, true, true, true}},
    {Qt::ControlModifier | Qt::ShiftModifier, {false, true, false, false}},
    {Qt::AltModifier, {false, true, false, false}},
};

TEST_F(FrameDragTest, RightDragMovesTheAxleItsGroupOrItAndTheLaterOnes)
{
    const int x = Column(1000), y = Row(1), to = x + 25;
    const float dt = static_cast<float>(XY()->PixelToX(to)) - 1000;
    ASSERT_GT(dt, 90);
    for (const auto& c : kDragSets) {
        SCOPED_TRACE(c.keys.toInt());
        told.alt.clear();
        Drag(Qt::RightButton, c.keys, {x, y}, {{x + 10, y + 3}, {to, y}});
        ASSERT_EQ(Vehicle().axles.size(), 4u);
        for (size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(Vehicle().axles[j].t0, original.axles[j].t0 + (c.axles[j] ? dt : 0), 1e-3) << j;
        EXPECT_EQ(Vehicle().flags,
                  vehicle_flag::edited | vehicle_flag::negative_load | vehicle_flag::multiple_presence);
        EXPECT_TRUE(frame->btnAdjUndo->GetEnabled());
        EXPECT_EQ(told.alt, std::vector<bool>(2, c.keys == Qt::AltModifier)) << "one change per step";
        EXPECT_FALSE(frame->measuring()) << "a drag starts no measurement";
        frame->actAdjUndo->Execute();
        ASSERT_EQ(Vehicle(), original);
    }
    EXPECT_TRUE(told.refusals.empty());
}

TEST_F(FrameDragTest, TimeDragRefusalsAndViewsThatDoNotDrag)
{
    const int y = Row(1);
    // The first axle with the option off, and an axle dragged past its neighbour.
    Drag(Qt::RightButton, {}, {Column(500), y}, {{Column(500) + 20, y}});
    Drag(Qt::RightButton, {}, {Column(1000), y}, {{Column(1300), y}});
    EXPECT_EQ(told.refusals,
              (std::vector<std::string>{"First axle movement not allowed (see options)", "Axle distance too small"}));
    EXPECT_EQ(Vehicle(), original);
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());

    frame->set_first_axle_editable(true);
    Drag(Qt::RightButton, {}, {Column(500), y}, {{Column(500) - 20, y}});
    EXPECT_NEAR(Vehicle().axles[0].t0, XY()->PixelToX(Column(500) - 20), 1e-3);
    EXPECT_EQ(Vehicle().flags, vehicle_flag::edited | vehicle_flag::first_axle_edited | vehicle_flag::negative_load |
                                   vehicle_flag::multiple_presence);
    frame->actAdjUndo->Execute();

    for (const auto& [name, moves] : {std::pair{"weigh2", true}, std::pair{"weighing", false}}) {
        ShowView(name);
        Drag(Qt::RightButton, {}, {Column(1000), y}, {{Column(1000) + 20, y}});
        EXPECT_EQ(Vehicle().axles[1].t0 != 1000, moves) << name;
        frame->actAdjUndo->Execute();
    }
    ShowView("weigh");
    frame->set_edit_locked(true);
    const size_t beeps = Beeps();
    // Each release starts a measurement instead, which a drawing ends.
    Drag(Qt::RightButton, {}, {Column(1000), y}, {{Column(1000) + 20, y}});
    frame->draw();
    Drag(Qt::LeftButton, {}, {Column(1000), y}, {{Column(1000), y - 20}});
    EXPECT_EQ(Vehicle(), original) << "a locked frame drags nothing";
    EXPECT_EQ(Beeps(), beeps);
}

TEST_F(FrameDragTest, TimeDragKeepsThePressedAxleThroughItsRefusals)
{
    const int y = Row(1);
    // The third axle towards the fourth: once it is too near, each step is refused while
    // the cursor passes the fourth axle, which stays where it is; back in reach the
    // pressed axle follows the cursor again.
    std::vector<QPoint> path;
    for (const double sample : {1400.0, 1600.0, 1660.0, 1680.0, 1700.0, 1720.0, 1760.0, 1500.0})
        path.push_back({Column(sample), y});
    Drag(Qt::RightButton, {}, {Column(1200), y}, path);
    EXPECT_EQ(Vehicle().axles[3].t0, original.axles[3].t0);
    EXPECT_NEAR(Vehicle().axles[2].t0, XY()->PixelToX(Column(1500)), 1e-3);
    EXPECT_EQ(Vehicle().axles[0].t0, original.axles[0].t0);
    EXPECT_EQ(Vehicle().axles[1].t0, original.axles[1].t0);
    EXPECT_EQ(told.refusals, std::vector<std::string>(5, "Axle distance too small"));
}

TEST_F(FrameDragTest, LeftDragScalesBareWeightsFromTheirValuesAtThePress)
{
    const int x = Column(1000), y = Row(1);
    const int to = Row(1.5);
    const float f = static_cast<float>(XY()->PixelToY(to) / XY()->PixelToY(y));
    ASSERT_NEAR(f, 1.5, 0.02);
    for (const auto& c : kDragSets) {
        SCOPED_TRACE(c.keys.toInt());
        YScale(0.01, 2);
        const int weights = told.weights;
        // The intermediate step does not compound: every step scales the press's weights.
        Drag(Qt::LeftButton, c.keys, {x, y}, {{x, Row(1.8)}, {x, to}});
        for (size_t j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(Vehicle().axles[j].bw, original.axles[j].bw * (c.axles[j] ? f : 1)) << j;
            EXPECT_EQ(Vehicle().axles[j].t0, original.axles[j].t0);
            EXPECT_EQ(Vehicle().axles[j].cw, original.axles[j].cw);
        }
        EXPECT_EQ(Vehicle().flags, vehicle_flag::edited | vehicle_flag::multiple_presence)
            << "edited, negative load cleared";
        EXPECT_EQ(told.weights, weights + 2);
        frame->actAdjUndo->Execute();
        ASSERT_EQ(Vehicle(), original);
    }
    EXPECT_TRUE(told.refusals.empty());
}

TEST_F(FrameDragTest, WeightDragFromTheTopRowOrAZeroValueIsRefused)
{
    const int x = Column(1000);
    Drag(Qt::LeftButton, {}, {x, 0}, {{x, 20}});
    Drag(Qt::LeftButton, {}, {x, Row(0)}, {{x, Row(1)}});
    EXPECT_EQ(told.refusals, (std::vector<std::string>{"No data", "No data"}));
    EXPECT_EQ(Vehicle(), original);
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
}

TEST_F(FrameDragTest, WeightDragLeavesAVehicleItWandersOntoAlone)
{
    ORV_Vehicle other = original;
    other.groups = "2";
    other.axles.resize(2);
    other.axles[0].t0 = 1900;
    other.axles[1].t0 = 2100;
    other.axles[1].bw = 80;
    other.calc_axle_distances();
    frame->model().work()->weighed_vehicles.push_back(other);
    const int x = Column(1000), y = Row(1), to = Row(1.5);
    const float f = static_cast<float>(XY()->PixelToY(to) / XY()->PixelToY(y));
    Drag(Qt::LeftButton, {}, {x, y}, {{x, to}, {Column(1900), to}, {Column(1900), Row(1.2)}, {Column(2100), Row(1.7)}});
    EXPECT_EQ(frame->model().work()->weighed_vehicles.at(1), other);
    EXPECT_FLOAT_EQ(Vehicle().axles[1].bw, 20 * f);
    EXPECT_TRUE(told.refusals.empty());
}

TEST_F(FrameDragTest, WeightDragKeepsThePressedAxleOnItsVehicle)
{
    // Pressed at the second axle, the cursor wanders to the third: the second stays the
    // one scaled, by the height of the last step, and the third keeps its weight.
    const int x = Column(1000), y = Row(1), to = Row(1.5);
    const float f = static_cast<float>(XY()->PixelToY(to) / XY()->PixelToY(y));
    Drag(Qt::LeftButton, {}, {x, y}, {{x, Row(1.2)}, {Column(1200), Row(1.3)}, {Column(1200), to}});
    EXPECT_FLOAT_EQ(Vehicle().axles[1].bw, original.axles[1].bw * f);
    for (const size_t j : {0u, 2u, 3u})
        EXPECT_EQ(Vehicle().axles[j].bw, original.axles[j].bw) << j;
    EXPECT_TRUE(told.refusals.empty());
}

TEST_F(FrameDragTest, GraphShowsResizeArrowsWhileADragCanEditAndItsCrossOtherwise)
{
    const int x = Column(1000), y = Row(1);
    EXPECT_EQ(XY()->cursor().shape(), Qt::CrossCursor);
    const struct {
        Qt::MouseButton button;
        Qt::CursorShape during;
        TCursor screen;
    } cases[] = {{Qt::RightButton, Qt::SizeHorCursor, crSizeWE}, {Qt::LeftButton, Qt::SizeVerCursor, crSizeNS}};
    for (const auto& c : cases) {
        ui.cursors.clear();
        Enter(x, y);
        Press(c.button, x, y);
        EXPECT_EQ(XY()->cursor().shape(), c.during);
        Move(x + 4, y - 4);
        EXPECT_EQ(XY()->cursor().shape(), c.during);
        Release(c.button, x + 4, y - 4);
        EXPECT_EQ(XY()->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(ui.cursors, (std::vector<TCursor>{c.screen, crDefault}));
        frame->actAdjUndo->Execute();
    }
    // Leaving the graph gives the drag's cursor back.
    Press(Qt::RightButton, x, y);
    frame->XYCoordsInvalid(XY());
    EXPECT_EQ(XY()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    Release(Qt::RightButton, x, y);
    frame->draw();

    // Locked, a press keeps the cross.
    frame->set_edit_locked(true);
    ui.cursors.clear();
    Enter(x, y);
    Press(Qt::RightButton, x, y);
    EXPECT_EQ(XY()->cursor().shape(), Qt::CrossCursor);
    Release(Qt::RightButton, x, y);
    EXPECT_TRUE(ui.cursors.empty());
}

// A dialog run from a click on a channel label closes with the pointer resting on the
// fourth axle. The window system gives the graph its entry, and the move at the pointer's
// place selects that axle, but Qt may leave out the graph's leave when the pointer then
// moves to a label (its record of the control under the pointer still names the label).
// The graph is left all the same: the read-out is hidden, and an edit key acts on nothing.
TEST_F(FrameDragTest, AfterADialogClosesOverAnAxleAMoveToALabelLeavesTheGraph)
{
    const QPoint before = QCursor::pos();
    const auto restore = qScopeGuard([&] { QCursor::setPos(before); });
    // The pointer's place as the window system tells it at the entry; placing it here
    // moves the offscreen pointer, so it comes first.
    const QPoint axle = At(Column(1700), Row(1));
    QCursor::setPos(window.mapToGlobal(axle));
    QCoreApplication::processEvents();
    auto* label = frame->ScrollBox1->findChild<TGraphicCheckBox*>(QStringLiteral("cb0"));
    ASSERT_NE(label, nullptr);
    const QPoint onLabel = label->mapTo(&window, QPoint(20, 6));
    QTest::mouseMove(window.windowHandle(), onLabel);
    QEvent opened(QEvent::Leave);
    QApplication::sendEvent(label, &opened);

    QEnterEvent closed(QPointF(Column(1700), Row(1)), QPointF(axle), window.mapToGlobal(QPointF(axle)));
    QApplication::sendEvent(XY(), &closed);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->lblX->GetVisible());
    ASSERT_NE(frame->near_axle(), nullptr);

    QTest::mouseMove(window.windowHandle(), onLabel + QPoint(10, 2));
    EXPECT_FALSE(frame->lblX->GetVisible());
    EXPECT_FALSE(frame->lblY->GetVisible());
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(told.refusals, (std::vector<std::string>{"No data", "No data"}));
    EXPECT_EQ(Vehicle(), original);
}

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
        frame->set_vehicle_classes(GroupingClasses("1.0"));
        frame->set_edit_locked(false);
        frame->set_first_axle_editable(true);
        Select(1000);
    }
    void Select(float x)
    {
        frame->XYCoordsChange(frame->XY, x, 0);
        ASSERT_NE(frame->near_axle(), nullptr);
    }
    ORV_Vehicle& Vehicle() { return frame->model().work()->weighed_vehicles.at(0); }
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
    EXPECT_NE(Vehicle().flags & vehicle_flag::edited, 0u);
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
    ASSERT_EQ(frame->model().work()->weighed_vehicles.size(), 2u);
    EXPECT_EQ(frame->model().work()->weighed_vehicles[0].axles.size(), 2u);
    EXPECT_EQ(frame->model().work()->weighed_vehicles[1].axles.size(), 3u);
    EXPECT_NE(frame->model().work()->weighed_vehicles[1].flags & vehicle_flag::split, 0u);
}

TEST_F(FrameEditTest, SplittingWithoutTableOrSpeedIsRefused)
{
    Vehicle().set_v(0, 1);
    const size_t before = Beeps();
    frame->actAdjSplit2->Execute();
    frame->set_vehicle_classes(nullptr);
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

// Axles 2 m past the position at which they were detected: t0 is 100 samples after the
// passage samples 400, 900 and 1100 that the cursor and the commands deal in.
ORV_Vehicle Detected2mLate(ORV_Vehicle v)
{
    for (ORV_Axle& a : v.axles)
        a.x = 1.953125f;
    return v;
}

TEST_F(FrameEditTest, InsertCopiesAnAxleToTheCursor)
{
    Told told;
    told.Listen(frame);
    const ORV_Vehicle start = Detected2mLate(Vehicle());
    ASSERT_FLOAT_EQ(start.axles[1].t(), 900);
    const struct {
        float cursor;
        bool first_option;
        std::vector<float> t0;
        std::vector<float> bw; // empty: refused with the text
        const char* refusal;
    } cases[] = {
        {1400, true, {500, 1000, 1200, 1500}, {10, 20, 30, 30}, nullptr},
        {800, true, {500, 900, 1000, 1200}, {10, 20, 20, 30}, nullptr},
        {950, true, {}, {}, "Axle distance too small"},
        {480, false, {500, 580, 1000, 1200}, {10, 20, 20, 30}, nullptr},
        {300, false, {}, {}, "Axle distance too small"},
        {300, true, {400, 500, 1000, 1200}, {10, 10, 20, 30}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        Vehicle() = start;
        frame->btnAdjUndo->SetEnabled(false);
        frame->set_first_axle_editable(c.first_option);
        told.refusals.clear();
        Select(c.cursor);
        frame->actAdjIns->Execute();
        if (c.refusal) {
            EXPECT_EQ(told.refusals, std::vector<std::string>{c.refusal});
            EXPECT_EQ(Vehicle(), start);
            EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
            continue;
        }
        EXPECT_TRUE(told.refusals.empty());
        EXPECT_EQ(T0(), c.t0);
        std::vector<float> bw;
        for (const ORV_Axle& a : Vehicle().axles)
            bw.push_back(a.bw);
        EXPECT_EQ(bw, c.bw);
        EXPECT_FLOAT_EQ(Vehicle().gvw(), 200) << "one more axle of 50";
        EXPECT_EQ(Vehicle().flags, c.cursor < 400 ? vehicle_flag::edited | vehicle_flag::first_axle_edited
                                                  : vehicle_flag::edited);
        EXPECT_TRUE(frame->btnAdjUndo->GetEnabled());
    }

    // Without a table no spacing passes; without a cursor there is nowhere to insert.
    Vehicle() = start;
    Select(1400);
    frame->set_vehicle_classes(nullptr);
    frame->actAdjIns->Execute();
    frame->set_last_cursor_x(FLT_MAX);
    frame->actAdjIns->Execute();
    EXPECT_EQ(told.refusals, (std::vector<std::string>{"Axle distance too small", "No data"}));
    EXPECT_EQ(Vehicle(), start);
}

TEST_F(FrameEditTest, MoveSetsThePassageOfTheSelectedAxleToTheCursor)
{
    Told told;
    told.Listen(frame);
    const ORV_Vehicle start = Detected2mLate(Vehicle());
    Vehicle() = start;
    Select(980);
    frame->acdAdjAxle->Execute();
    EXPECT_EQ(T0(), (std::vector<float>{500, 1080, 1200}));
    EXPECT_FLOAT_EQ(Vehicle().axles[1].t(), 980);
    EXPECT_EQ(Vehicle().flags, vehicle_flag::edited);
    EXPECT_EQ(told.alt, std::vector<bool>{false});
    ASSERT_NE(frame->near_axle(), nullptr) << "the read-out at the cursor selects again";
    EXPECT_EQ(frame->near_axle(), &Vehicle().axles[1]);

    Vehicle() = start;
    Select(980);
    frame->set_vehicle_classes(nullptr);
    frame->acdAdjAxle->Execute();
    EXPECT_EQ(told.refusals, std::vector<std::string>{"Axle distance too small"});
    EXPECT_EQ(Vehicle(), start);
}

TEST_F(FrameEditTest, ReweighOnlyMarksTheVehicleAndKeepsTheSelection)
{
    Told told;
    told.Listen(frame);
    const ORV_Vehicle start = Vehicle();
    ORV_Axle* selected = frame->near_axle();
    frame->actAdjReweigh->Execute();
    EXPECT_EQ(Vehicle(), start);
    EXPECT_EQ(Vehicle().flags, vehicle_flag::edited);
    EXPECT_EQ(frame->near_axle(), selected);
    EXPECT_EQ(told.alt, std::vector<bool>{false});
    EXPECT_TRUE(frame->btnAdjUndo->GetEnabled());
    frame->actAdjUndo->Execute();
    EXPECT_EQ(Vehicle().flags, 0u);
}

TEST_F(FrameEditTest, FirstAxleEditsFollowTheOption)
{
    Told told;
    told.Listen(frame);
    const ORV_Vehicle start = Vehicle();
    const struct {
        TAction* action;
        const char* refusal; // with the option off
        size_t axles;        // with the option on
    } cases[] = {
        {frame->actAdjDel, "First axle deletion not allowed (see options)", 2},
        {frame->acdAdjAxle, "First axle movement not allowed (see options)", 3},
        {frame->actAdjSplit2, "First axle movement not allowed (see options)", 4},
        {frame->actAdjSplit3, "First axle movement not allowed (see options)", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action->GetName().toStdString());
        for (const bool option : {false, true}) {
            Vehicle() = start;
            frame->btnAdjUndo->SetEnabled(false);
            frame->set_first_axle_editable(option);
            told.refusals.clear();
            Select(480);
            ASSERT_EQ(frame->near_axle(), &Vehicle().axles[0]);
            c.action->Execute();
            if (!option) {
                EXPECT_EQ(told.refusals, std::vector<std::string>{c.refusal});
                EXPECT_EQ(Vehicle(), start);
                EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
            } else {
                EXPECT_TRUE(told.refusals.empty());
                EXPECT_EQ(Vehicle().axles.size(), c.axles);
                EXPECT_EQ(Vehicle().flags, vehicle_flag::edited | vehicle_flag::first_axle_edited);
            }
        }
    }
}

TEST_F(FrameEditTest, ShortcutsOnALockedFrameBeepAndUndoRestores)
{
    frame->set_axle_mode(true, false);
    frame->set_edit_locked(true);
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

    frame->set_edit_locked(false);
    frame->actAdjDel->Execute();
    ASSERT_EQ(Vehicle().axles.size(), 2u);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Vehicle().axles.size(), 3u);
    EXPECT_FALSE(frame->btnAdjUndo->GetEnabled());
}

} // namespace
