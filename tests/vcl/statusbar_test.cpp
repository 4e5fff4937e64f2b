#include "vcl/statusbar.h"

#include <QEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(StatusBar, LiesAlongTheBottomOfItsParentAlsoAfterAResize)
{
    QWidget window;
    window.resize(300, 200);
    QWidget other;
    other.resize(120, 80);
    auto* bar = new TCustomStatusBar(&window);
    window.show();
    other.show();
    EXPECT_EQ(bar->geometry(), QRect(0, 200 - TCustomStatusBar::DefaultHeight, 300, TCustomStatusBar::DefaultHeight));
    window.resize(400, 250);
    EXPECT_EQ(bar->geometry(), QRect(0, 250 - TCustomStatusBar::DefaultHeight, 400, TCustomStatusBar::DefaultHeight));
    bar->SetParent(&other);
    EXPECT_EQ(bar->geometry(), QRect(0, 80 - TCustomStatusBar::DefaultHeight, 120, TCustomStatusBar::DefaultHeight));
    window.resize(500, 300);
    EXPECT_EQ(bar->GetWidth(), 120);
}

TEST(StatusBar, AutoHintShowsTheLongHintOfTheControlUnderTheMouseInItsWindow)
{
    QWidget window;
    QWidget elsewhere;
    auto* bar = new TCustomStatusBar(&window);
    auto* described = new TCustomControl(&window);
    described->SetHint("short|the long part");
    auto* whole = new TCustomControl(&window);
    whole->SetHint("only one part");
    auto* inner = new QWidget(whole);
    auto* plain = new TCustomControl(&window);
    auto* foreign = new TCustomControl(&elsewhere);
    foreign->SetHint("x|not ours");

    auto enter = [](QWidget* w) {
        QEvent e(QEvent::Enter);
        QCoreApplication::sendEvent(w, &e);
    };
    enter(described);
    EXPECT_EQ(bar->GetSimpleText(), "") << "AutoHint is off";
    bar->SetAutoHint(true);
    struct Case {
        QWidget* widget;
        const char* text;
    };
    for (const Case& c : {Case{described, "the long part"}, Case{inner, "only one part"}, Case{foreign, "only one part"},
                          Case{plain, ""}}) {
        enter(c.widget);
        EXPECT_EQ(bar->GetSimpleText(), c.text);
    }
}

} // namespace
