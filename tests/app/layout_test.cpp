// Every label of the main window and its graph frame shows its whole text, in its own
// font, inside its parent and clear of every other control: on the sample passage, at
// the window's default size and at one and a half times it.
#include "app/eventviewermain.h"
#include "vcl/stdctrls.h"

#include "scripted_ui.h"

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

std::string Describe(const QWidget* w)
{
    const QRect r = w->geometry();
    const auto* label = dynamic_cast<const TStaticText*>(w);
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString()) +
           (label != nullptr ? " \"" + label->GetCaption().toStdString() + "\"" : std::string()) + " at (" +
           std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The faults of one label: text wider or taller than the label, label outside its
// parent, label over a visible sibling.
std::vector<std::string> Faults(const TStaticText& label)
{
    std::vector<std::string> faults;
    const QFontMetrics metrics(label.GetFont()->ToQFont());
    const int border = label.GetBorderStyle() == sbsNone ? 0 : 1;
    const QRect r = label.geometry();
    if (metrics.horizontalAdvance(label.GetCaption()) + 2 * border > r.width() ||
        metrics.height() + 2 * border > r.height())
        faults.push_back(Describe(&label) + ": the text does not fit");
    const QWidget* parent = label.parentWidget();
    if (!parent->rect().contains(r))
        faults.push_back(Describe(&label) + ": outside its parent " + Describe(parent));
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling != nullptr && sibling != &label && !sibling->isHidden() && sibling->geometry().intersects(r))
            faults.push_back(Describe(&label) + ": over " + Describe(sibling));
    }
    return faults;
}

std::vector<std::string> LabelFaults(const QWidget& window)
{
    std::vector<std::string> faults;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const auto* label = dynamic_cast<const TStaticText*>(w);
        if (label != nullptr && label->isVisibleTo(&window)) {
            const std::vector<std::string> more = Faults(*label);
            faults.insert(faults.end(), more.begin(), more.end());
        }
    }
    return faults;
}

TEST(Layout, EveryLabelShowsItsWholeTextClearOfTheOtherControls)
{
    InstalledScriptedUi ui;
    auto w = std::make_unique<TfrmEventViewerMain>(nullptr,
                                                   std::vector<std::string>{ORV_SAMPLES_DIR "/passage.event"});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->timerDraw->GetEnabled(); }, 5000));
    TframeXYGraph& graph = *w->frameXYGraph;
    ASSERT_FALSE(graph.model().frames.empty());
    EXPECT_EQ(graph.lblTimestamp->GetCaption().left(6), "Event:") << "the labels show the passage";
    const QSize initial = w->size();
    const auto check = [&](const std::string& state) {
        for (const double scale : {1.0, 1.5}) {
            w->resize(static_cast<int>(initial.width() * scale), static_cast<int>(initial.height() * scale));
            QCoreApplication::processEvents();
            for (const std::string& fault : LabelFaults(*w))
                ADD_FAILURE() << state << ", at " << scale << " times the default size: " << fault;
        }
    };
    // The cursor read-out shows while the mouse is over the graph.
    graph.lblX->SetVisible(true);
    graph.lblY->SetVisible(true);
    check("the passage");

    // Eleven frames, the one shown edited.
    const ORV_Event event = *graph.current_event();
    for (int i = 0; i < 10; ++i)
        graph.add_event(event);
    graph.sbFrame->SetPosition(10);
    graph.model().frames.back().second = true;
    graph.update_frame_label();
    ASSERT_EQ(graph.lblFrame->GetCaption().toStdString(), "Frame: *11/11");
    // Channels in raw counts or microstrain: a y range of five digits and one of seven,
    // the read-out showing a value as wide as the range's ends.
    for (const double top : {41943.04, 8388607.0}) {
        graph.XY->SetYMax(top);
        graph.XY->SetYMin(-top);
        graph.XYCoordsValid(graph.XY);
        graph.XYCoordsChange(graph.XY, 100, -top + 0.001);
        const std::string state = "eleven frames and a y range to " + graph.lblYMax->GetCaption().toStdString() +
                                  ", the cursor at " + graph.lblY->GetCaption().toStdString();
        ASSERT_TRUE(graph.lblX->isVisible());
        check(state);
        EXPECT_NEAR(static_cast<double>(graph.lblYMax->GetFloat()), top, 1e-3) << state << ": the range stayed";
    }
}

} // namespace
