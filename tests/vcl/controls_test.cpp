#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/clipbrd.h"
#include "vcl/dialogs.h"
#include "vcl/inplaceedit.h"
#include "vcl/listview.h"

#include "scripted_ui.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <QApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vcl;

namespace {

struct Seen {
    Seen(std::string w, TMouseButton b = mbLeft, TShiftState s = {}, int px = 0, int py = 0)
        : what(std::move(w)), button(b), shift(s), x(px), y(py)
    {
    }
    std::string what;
    TMouseButton button;
    TShiftState shift;
    int x, y;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << s.what << "(" << s.button << ", shift " << s.shift.Bits() << ", " << s.x << "," << s.y << ")";
}

// A control on a shown window that records every event it is sent.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        control = new TCustomControl(&window);
        control->SetBounds(10, 10, 80, 60);
        other = new TGraphicControl(&window);
        other->SetBounds(110, 10, 80, 60);
        control->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { seen.push_back({"down", b, s, x, y}); };
        control->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { seen.push_back({"up", b, s, x, y}); };
        control->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { seen.push_back({"move", mbLeft, s, x, y}); };
        control->OnClick = [this](TObject*) { seen.push_back({"click"}); };
        control->OnDblClick = [this](TObject*) { seen.push_back({"dblclick"}); };
        control->OnMouseEnter = [this](TObject*) { seen.push_back({"enter"}); };
        control->OnMouseLeave = [this](TObject*) { seen.push_back({"leave"}); };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        seen.clear();
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const Seen& s : seen)
            if (s.what != "move")
                kinds.push_back(s.what);
        return kinds;
    }

    QWidget window;
    TCustomControl* control = nullptr;
    TGraphicControl* other = nullptr;
    std::vector<Seen> seen;
};

TEST_F(ControlTest, ButtonsAndKeysArriveAsShiftStates)
{
    const struct {
        Qt::MouseButton qtButton;
        Qt::KeyboardModifiers keys;
        TMouseButton button;
        TShiftState shift; // without the button itself
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, mbLeft, {}},
        {Qt::RightButton, Qt::ShiftModifier, mbRight, {ssShift}},
        {Qt::MiddleButton, Qt::ControlModifier, mbMiddle, {ssCtrl}},
        {Qt::LeftButton, Qt::AltModifier, mbLeft, {ssAlt}},
        {Qt::RightButton, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, mbRight, {ssShift, ssCtrl, ssAlt}},
    };
    for (const auto& c : cases) {
        seen.clear();
        QTest::mousePress(control, c.qtButton, c.keys, QPoint(5, 7));
        QTest::mouseRelease(control, c.qtButton, c.keys, QPoint(6, 8));
        const TShiftStateFlag held = c.button == mbLeft ? ssLeft : c.button == mbRight ? ssRight : ssMiddle;
        TShiftState down = c.shift;
        down << held;
        std::vector<Seen> expected{{"down", c.button, down, 5, 7}};
        if (c.button == mbLeft)
            expected.push_back({"click"});
        expected.push_back({"up", c.button, c.shift, 6, 8});
        std::vector<Seen> got;
        for (const Seen& s : seen)
            if (s.what != "move")
                got.push_back(s);
        EXPECT_EQ(got, expected) << "button " << c.button;
    }
}

TEST_F(ControlTest, MovesCarryTheHeldButtonsAndKeys)
{
    QTest::mousePress(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 25), control->mapToGlobal(QPointF(20, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(control, &move);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{"move", mbLeft, {ssShift, ssLeft}, 20, 25}));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 25));
}

TEST_F(ControlTest, ClickNeedsTheReleaseInsideTheControl)
{
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(150, 5));
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"down", "up"}));
}

TEST_F(ControlTest, DoubleClickFiresDblClickThenADownWithDouble)
{
    // The events of a real double click; QTest's double click sends the third only.
    QTest::mousePress(control, Qt::LeftButton, Qt::ControlModifier, QPoint(4, 4));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ControlModifier, QPoint(4, 4));
    QTest::mouseDClick(control, Qt::LeftButton, Qt::ControlModifier, QPoint(4, 4));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ControlModifier, QPoint(4, 4));
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"down", "click", "up", "dblclick", "down", "up"}));
    std::vector<Seen> downs;
    for (const Seen& s : seen)
        if (s.what == "down")
            downs.push_back(s);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].shift, (TShiftState{ssCtrl, ssLeft}));
    EXPECT_EQ(downs[1].shift, (TShiftState{ssCtrl, ssLeft, ssDouble}));
}

TEST_F(ControlTest, EnterAndLeaveFollowTheMouse)
{
    QWindow* w = window.windowHandle();
    QTest::mouseMove(w, QPoint(150, 40)); // over the other control
    QTest::mouseMove(w, QPoint(40, 40));  // into ours
    QTest::mouseMove(w, QPoint(45, 42));  // within
    QTest::mouseMove(w, QPoint(150, 40)); // out again
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(ControlTest, AnEntryGivesOneMoveAtThePointersPlaceAlsoWithoutMotion)
{
    QWindow* w = window.windowHandle();
    const QPoint before = QCursor::pos();
    const auto restore = qScopeGuard([&] { QCursor::setPos(before); });
    QTest::mouseMove(w, QPoint(150, 40)); // no key or button held from here on
    // The window opens under a pointer at rest at (30, 20) of the window: the offscreen
    // pointer is placed (and its move handled) while no window lies under it, and the
    // window system's entry comes without a move.
    window.hide();
    QCoreApplication::processEvents();
    QCursor::setPos(window.mapToGlobal(QPoint(30, 20)));
    QCoreApplication::processEvents();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto inner = new TGraphicControl(control);
    inner->SetBounds(40, 5, 30, 30);
    inner->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { seen.push_back({"inner move", mbLeft, s, x, y}); };
    const auto entry = [&](QPoint at) {
        QEnterEvent enter(at, at, window.mapToGlobal(QPointF(at)));
        QApplication::sendEvent(w, &enter);
    };
    seen.clear();
    entry(QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{"enter"}, {"move", mbLeft, {}, 20, 10}}));

    // An entry by a move brings that move only.
    QTest::mouseMove(w, QPoint(150, 40));
    seen.clear();
    QTest::mouseMove(w, QPoint(40, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{"enter"}, {"move", mbLeft, {}, 30, 30}}));

    // Left again before the events are handled: no move.
    QTest::mouseMove(w, QPoint(150, 40));
    seen.clear();
    entry(QPoint(30, 20));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{"enter"}, {"leave"}}));

    // A control inside, under the pointer, gets the move; the one around it none.
    QCursor::setPos(window.mapToGlobal(QPoint(60, 20)));
    QTest::mouseMove(w, QPoint(150, 40));
    QCoreApplication::processEvents();
    seen.clear();
    entry(QPoint(60, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{"enter"}, {"inner move", mbLeft, {}, 10, 5}}));
}

// A modal dialog run from a release handler of one control, closed with the pointer over
// another, leaves Qt's record of the control under the pointer on the first. The window
// system then gives the second its entry, and a move onto the first gives that one a move
// and, later, a leave of its own, but never the second its leave. That sequence is
// driven here as X11 gives it: the opener ("other") loses the pointer to the dialog, the
// control is entered behind Qt's back, and the pointer goes off it. The control gets its
// leave first, and no control two leaves for one entry.
TEST_F(ControlTest, EntriesAndLeavesStayBalancedAfterAModalDialogClosesOverAControl)
{
    QWindow* w = window.windowHandle();
    other->OnMouseMove = [this](TObject*, TShiftState, int, int) { seen.push_back({"other move"}); };
    other->OnMouseEnter = [this](TObject*) { seen.push_back({"other enter"}); };
    other->OnMouseLeave = [this](TObject*) { seen.push_back({"other leave"}); };
    const auto dialogClosesOverTheControl = [&] {
        QTest::mouseMove(w, QPoint(150, 40));
        QCoreApplication::processEvents();
        QEvent opened(QEvent::Leave);
        QApplication::sendEvent(other, &opened);
        const QPoint at(40, 40);
        QEnterEvent closed(QPointF(at - control->pos()), QPointF(at), window.mapToGlobal(QPointF(at)));
        QApplication::sendEvent(control, &closed);
        QCoreApplication::processEvents();
    };

    struct Case {
        const char* what;
        std::function<void()> off; // takes the pointer off the control
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a move onto the opener", [&] { QTest::mouseMove(w, QPoint(155, 42)); },
         {"other enter", "other move", "other leave", "enter", "leave", "other move"}},
        {"a move onto the window between them", [&] { QTest::mouseMove(w, QPoint(100, 90)); },
         {"other enter", "other move", "other leave", "enter", "leave"}},
        {"the pointer leaving the window",
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&window, &leave);
         },
         {"other enter", "other move", "other leave", "enter", "leave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseMove(w, QPoint(100, 90));
        seen.clear();
        dialogClosesOverTheControl();
        c.off();
        QCoreApplication::processEvents();
        EXPECT_EQ(Kinds(), c.expected);

        seen.clear();
        QEvent late(QEvent::Leave);
        QApplication::sendEvent(control, &late);
        EXPECT_TRUE(seen.empty()) << "no second leave";
    }

    // Back onto the control: Qt's late leave of the opener is its second and is dropped;
    // the control's entry and leave go on as before.
    QTest::mouseMove(w, QPoint(100, 90));
    dialogClosesOverTheControl();
    QTest::mouseMove(w, QPoint(155, 42));
    seen.clear();
    QTest::mouseMove(w, QPoint(45, 45));
    QTest::mouseMove(w, QPoint(150, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"enter", "leave", "other enter", "other move"}));
}

// A dialog run from a menu closes with the pointer over a control: the window system's
// entry comes while the menu's release handler still runs, and once that handler returns
// Qt records the widget of the menu's window as its last mouse receiver. The pointer then
// goes straight out of the window, and Qt gives the window's leave to that widget only.
// Driven here as X11 gives it: the window's own leave gives every control in it that was
// entered its leave, innermost first and once; a late leave of Qt gives no second. The
// same holds when Qt's record lies in the window.
TEST_F(ControlTest, TheWindowsLeaveLeavesItsControlsAlsoWhenQtsLastReceiverIsInAnotherWindow)
{
    QWindow* w = window.windowHandle();
    auto* inner = new TGraphicControl(control);
    inner->SetBounds(40, 5, 30, 30);
    inner->OnMouseEnter = [this](TObject*) { seen.push_back({"inner enter"}); };
    inner->OnMouseLeave = [this](TObject*) { seen.push_back({"inner leave"}); };
    const QPoint overInner(60, 20);

    // A window of its own, as a popup menu is. It stays open: on hiding a window the
    // offscreen platform, unlike X11, gives an entry to the window at its own pointer.
    QWidget menu;
    menu.setGeometry(300, 300, 100, 40);
    auto* item = new TGraphicControl(&menu);
    item->SetBounds(0, 0, 100, 40);
    item->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) {
        // The dialog runs and closes; the pointer lies over the inner control.
        const QPointF at(overInner);
        QEnterEvent entry(at, at, window.mapToGlobal(at));
        QApplication::sendEvent(w, &entry);
    };

    struct Case {
        const char* what;
        std::function<void()> enter; // enters the control and the one inside it
    };
    const Case cases[] = {
        {"Qt's last receiver in another window",
         [&] {
             menu.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
             QTest::mouseMove(menu.windowHandle(), QPoint(50, 20));
             QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, QPoint(50, 20));
         }},
        {"Qt's last receiver in the window", [&] { QTest::mouseMove(w, overInner); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseMove(w, QPoint(100, 90));
        QCoreApplication::processEvents();
        seen.clear();
        c.enter();
        QCoreApplication::processEvents();
        ASSERT_EQ(Kinds(), (std::vector<std::string>{"enter", "inner enter"}));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        QCoreApplication::processEvents();
        EXPECT_EQ(Kinds(), (std::vector<std::string>{"enter", "inner enter", "inner leave", "leave"}));

        seen.clear();
        for (QWidget* late : {static_cast<QWidget*>(inner), static_cast<QWidget*>(control)}) {
            QEvent lateLeave(QEvent::Leave);
            QApplication::sendEvent(late, &lateLeave);
        }
        EXPECT_TRUE(seen.empty()) << "no second leave";
    }
}

// The pointer's place says nothing while the control holds it: a drag's moves go to the
// control wherever the pointer is, and its leave comes with the release, once. Moves at
// the control's place that reach the widget around it leave it entered.
TEST_F(ControlTest, ADragOutOfTheControlLeavesItOnlyAtTheRelease)
{
    QWindow* w = window.windowHandle();
    QTest::mouseMove(w, QPoint(150, 40));
    QTest::mouseMove(w, QPoint(40, 40));
    seen.clear();
    QMouseEvent atControl(QEvent::MouseMove, QPointF(40, 40), QPointF(40, 40),
                          window.mapToGlobal(QPointF(40, 40)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &atControl);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(w, QPoint(150, 40));
    QTest::mouseMove(w, QPoint(160, 45));
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"down"}));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(160, 45));
    QCoreApplication::processEvents();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"down", "up", "leave"}));
}

TEST_F(ControlTest, ExceptionsOfHandlersReachTheApplicationHookOnly)
{
    std::vector<std::pair<TObject*, std::string>> caught;
    Application->OnException = [&](TObject* sender, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            caught.push_back({sender, x.what()});
        } catch (int i) {
            caught.push_back({sender, "int " + std::to_string(i)});
        }
    };
    control->OnClick = [](TObject*) { throw std::runtime_error("click failed"); };
    control->OnMouseDown = [](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbRight)
            throw 7;
    };
    control->OnResize = [](TObject*) { throw std::logic_error("resize failed"); };

    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseClick(control, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    control->resize(50, 50); // a resize that comes from Qt, not from SetBounds
    Application->OnException = nullptr;

    const std::vector<std::pair<TObject*, std::string>> expected{
        {control, "click failed"}, {control, "int 7"}, {control, "resize failed"}};
    EXPECT_EQ(caught, expected);
}

TEST_F(ControlTest, WithoutAHookTheExceptionTextIsShownInAnErrorBox)
{
    InstalledScriptedUi ui;
    control->OnDblClick = [](TObject*) { throw std::runtime_error("no data"); };
    QTest::mouseDClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "no data");
    EXPECT_EQ(ui.messages[0].type, mtError);
}

TEST_F(ControlTest, SetBoundsResizesAtOnceAlsoWhenHidden)
{
    TGraphicControl hidden(nullptr);
    int resizes = 0;
    hidden.OnResize = [&](TObject*) { ++resizes; };
    hidden.SetBounds(0, 0, 30, 20);
    EXPECT_EQ(resizes, 1);
    hidden.SetBounds(5, 5, 30, 20); // moved, same size
    EXPECT_EQ(resizes, 1);
    hidden.SetWidth(31);
    EXPECT_EQ(resizes, 2);
    hidden.show();
    QApplication::processEvents();
    hidden.hide();
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(hidden.GetWidth(), 31);
}

class Painter : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        GetCanvas()->GetBrush()->SetColor(clRed);
        GetCanvas()->FillRect(Rect(0, 0, 10, 10));
        GetCanvas()->GetPen()->SetColor(clBlue);
        GetCanvas()->MoveTo(0, 12);
        GetCanvas()->LineTo(10, 12);
    }
};

TEST_F(ControlTest, PaintDrawsOnTheControlThroughItsCanvas)
{
    Painter painter(&window);
    painter.SetBounds(0, 70, 20, 20);
    const QImage image = painter.grab().toImage();
    EXPECT_GE(painter.paints, 1);
    EXPECT_EQ(QColor(image.pixel(9, 9)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(9, 12)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(10, 12)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(10, 10)), QColor(Qt::red));
}

TEST(UserInterface, MessagesBeepsClipboardAndCursorGoThroughTheSeam)
{
    InstalledScriptedUi ui;
    ShowMessage("plain");
    ui.answers = {mrNo};
    EXPECT_EQ(MessageDlg("Overwrite?", mtConfirmation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(MessageDlg("Again?", mtConfirmation, {mbYes, mbNo}), mrOk);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text, "plain");
    EXPECT_EQ(ui.messages[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(ui.messages[1].type, mtConfirmation);

    Beep();
    MessageBeep(0x30);
    EXPECT_EQ(ui.beeps, (std::vector<unsigned>{0, 0x30}));

    Clipboard()->SetAsText("1\t0.25");
    EXPECT_EQ(Clipboard()->GetAsText(), "1\t0.25");
    EXPECT_EQ(ui.clipboardWrites, 1);

    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(ui.cursors, (std::vector<TCursor>{crHourGlass, crDefault}));
    EXPECT_EQ(Screen->GetCursor(), crDefault);
}

// WM_SETCURSOR makes a control show the screen cursor while one is set and its own
// cursor otherwise; controls with message handling of their own pass it on.
TEST(UserInterface, SetCursorMessageShowsTheScreenCursorOrTheControlsOwn)
{
    InstalledScriptedUi ui;
    QWidget window;
    auto* cross = new TCustomControl(&window);
    cross->SetCursor(crCross);
    auto* plain = new TGraphicControl(&window);
    auto* list = new TCustomListView(&window);
    list->SetCursor(crHandPoint);
    auto* edit = new TInplaceEdit(&window);
    edit->SetCursor(crIBeam);
    const struct {
        TControl* control;
        Qt::CursorShape own;
    } controls[] = {
        {cross, Qt::CrossCursor}, {plain, Qt::ArrowCursor}, {list, Qt::PointingHandCursor}, {edit, Qt::IBeamCursor}};
    {
        CursorGuard guard(crSizeWE);
        for (const auto& c : controls) {
            EXPECT_EQ(c.control->cursor().shape(), c.own) << "the control shows its own until asked";
            EXPECT_EQ(c.control->Perform(WM_SETCURSOR), 1);
            EXPECT_EQ(c.control->cursor().shape(), Qt::SizeHorCursor);
        }
    }
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(cross, &enter);
    EXPECT_EQ(cross->cursor().shape(), Qt::CrossCursor) << "entering a control asks for its cursor";
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor) << "so does moving over it";
    for (const auto& c : controls) {
        c.control->Perform(WM_SETCURSOR);
        EXPECT_EQ(c.control->cursor().shape(), c.own);
    }
    EXPECT_EQ(edit->Perform(WM_GETDLGCODE), DLGC_WANTCHARS | DLGC_WANTARROWS) << "its own messages still answered";
    EXPECT_EQ(ui.cursors, (std::vector<TCursor>{crSizeWE, crDefault}));
}

} // namespace
