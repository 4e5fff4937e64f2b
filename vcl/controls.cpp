#include "vcl/controls.h"

#include "vcl/forms.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vcl {

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (modifiers & Qt::ShiftModifier)
        s << ssShift;
    if (modifiers & Qt::AltModifier)
        s << ssAlt;
    if (modifiers & Qt::ControlModifier)
        s << ssCtrl;
    if (buttons & Qt::LeftButton)
        s << ssLeft;
    if (buttons & Qt::RightButton)
        s << ssRight;
    if (buttons & Qt::MiddleButton)
        s << ssMiddle;
    return s;
}

namespace {

std::optional<TMouseButton> ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return std::nullopt;
    }
}

TShiftState ShiftOf(const QMouseEvent* e)
{
    return ShiftStateOf(e->modifiers(), e->buttons());
}

} // namespace

// The control's canvas: draws through the painter of the paint event in progress.
class TControl::ControlCanvas : public TCanvas {
public:
    void Attach(QPainter* painter)
    {
        painter_ = painter;
        if (painter_) {
            painter_->setRenderHint(QPainter::Antialiasing, false);
            PainterBegun();
        }
    }

protected:
    QPainter* Painter() override { return painter_; }

private:
    QPainter* painter_ = nullptr;
};

namespace {

// The controls that got an entry and no leave yet, outermost first.
std::vector<QPointer<TControl>>& EnteredControls()
{
    static std::vector<QPointer<TControl>> entered;
    return entered;
}

bool IsEntered(const TControl* control)
{
    const auto& entered = EnteredControls();
    return std::find(entered.begin(), entered.end(), control) != entered.end();
}

// Takes the control out of the entered ones; false when it was not among them.
bool ForgetEntry(const TControl* control)
{
    auto& entered = EnteredControls();
    const bool was = IsEntered(control);
    entered.erase(std::remove_if(entered.begin(), entered.end(),
                                 [control](const QPointer<TControl>& c) { return c.isNull() || c == control; }),
                  entered.end());
    return was;
}

// Whether a point of the screen lies on the part of the control its window shows.
bool ShowsAt(const QWidget& control, const QPoint& global)
{
    if (!control.isVisible())
        return false;
    QRect area(control.mapToGlobal(QPoint(0, 0)), control.size());
    for (const QWidget* w = &control; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        area &= QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    }
    return area.contains(global);
}

// Whether an event to `receiver` shows that the pointer is no longer over `control`:
// a mouse event or an entry elsewhere in its window at a point outside it, or the leave
// of a widget that holds it. The control's own events and those of the controls inside
// it say nothing (a drag's moves go to the control wherever the pointer is).
bool ShowsThePointerOff(const TControl& control, const QWidget& receiver, QEvent* event)
{
    if (&receiver == &control || control.isAncestorOf(&receiver))
        return false;
    if (event->type() == QEvent::Leave)
        return receiver.isAncestorOf(&control);
    const auto* pointer = dynamic_cast<const QSinglePointEvent*>(event);
    return pointer && receiver.window() == control.window() &&
           !ShowsAt(control, pointer->globalPosition().toPoint());
}

// Whether a window's own leave (the window system's, sent to its QWindow) takes the
// pointer off the control: the control lies in that window. Qt passes that leave on to
// the last widget it sent a mouse event to, which after a dialog run from a menu is that
// menu, a window of its own.
bool IsLeaveOfItsWindow(const TControl& control, const QObject& window, const QEvent* event)
{
    return event->type() == QEvent::Leave && control.window()->windowHandle() == &window;
}

} // namespace

// Keeps entries and leaves balanced. After a modal dialog run from a mouse handler closes,
// Qt gives the control under the pointer its entry but may leave out its leave (and
// give the control the dialog was opened from moves and a leave without an entry), so
// every mouse event, entry and leave of the application, and the leaves of its windows,
// are looked at while a control is entered: one that shows the pointer off it gives the
// control its leave first.
class TControl::LeaveWatch : public QObject {
public:
    // Watches the application's events from the first entry on.
    static void Install()
    {
        static QPointer<LeaveWatch> watch;
        if (watch.isNull() && QCoreApplication::instance()) {
            watch = new LeaveWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave: break;
        default: return false;
        }
        auto& entered = EnteredControls();
        if (entered.empty())
            return false;
        const auto pointerOff = [watched, event](const TControl& control) {
            if (!watched->isWidgetType())
                return IsLeaveOfItsWindow(control, *watched, event);
            return ShowsThePointerOff(control, *static_cast<QWidget*>(watched), event);
        };
        // The innermost first, as the window system leaves them.
        std::vector<QPointer<TControl>> left;
        for (auto c = entered.rbegin(); c != entered.rend(); ++c)
            if (!c->isNull() && pointerOff(**c))
                left.push_back(*c);
        for (const QPointer<TControl>& c : left)
            if (!c.isNull())
                c->Leave();
        return false;
    }

private:
    using QObject::QObject;
};

TControl::TControl(QWidget* AOwner)
    : QWidget(AOwner), FCanvas(std::make_unique<ControlCanvas>()), FFont(std::make_unique<TFont>())
{
    setMouseTracking(true);
    setFont(FFont->ToQFont());
    FFont->OnChange = [this](TObject*) {
        setFont(FFont->ToQFont());
        update();
    };
    if (AOwner)
        show();
}

TControl::~TControl()
{
    ForgetEntry(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    {
        const QScopedValueRollback<bool> guard(FSettingBounds, true);
        setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    }
    ResizeIfChanged();
}

void TControl::ResizeIfChanged()
{
    if (size() == FResizedTo)
        return;
    FResizedTo = size();
    Resize();
}

void TControl::SetParent(QWidget* parent)
{
    const bool visible = !isHidden();
    setParent(parent);
    if (parent && visible)
        show();
}

void TControl::SetHint(const String& hint)
{
    FHint = hint;
    UpdateToolTip();
}

void TControl::SetShowHint(bool v)
{
    FShowHint = v;
    UpdateToolTip();
}

void TControl::UpdateToolTip()
{
    const String shortHint = FHint.section(u'|', 0, 0);
    if (!FShowHint || shortHint.isEmpty()) {
        setToolTip(String());
        return;
    }
    // Escaped so that the hint shows as written, never as rich text.
    setToolTip(QStringLiteral("<p style='white-space:pre'>") + shortHint.toHtmlEscaped() + QStringLiteral("</p>"));
}

void TControl::SetCursor(TCursor cursor)
{
    FCursor = cursor;
    ShowCursor(cursor);
}

void TControl::ShowCursor(TCursor cursor)
{
    if (cursor == crDefault) {
        if (testAttribute(Qt::WA_SetCursor))
            unsetCursor();
        return;
    }
    const QCursor shown = CursorToQCursor(cursor);
    if (!testAttribute(Qt::WA_SetCursor) || this->cursor().shape() != shown.shape())
        setCursor(shown);
}

void TControl::SetColor(TColor color)
{
    if (color != FColor) {
        FColor = color;
        ColorChanged();
        update();
    }
}

void TControl::SetControlStyle(TControlStyle style)
{
    FControlStyle = style;
    setAttribute(Qt::WA_OpaquePaintEvent, style.Contains(csOpaque));
}

void TControl::Invalidate()
{
    update();
}

void TControl::Refresh()
{
    repaint();
}

TCanvas* TControl::GetCanvas() const
{
    return FCanvas.get();
}

void TControl::Resize()
{
    Fire(OnResize, this);
}

void TControl::Click()
{
    Fire(OnClick, this);
}

void TControl::DblClick()
{
    Fire(OnDblClick, this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Fire(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    Fire(OnMouseMove, this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Fire(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::MouseEnter()
{
    Fire(OnMouseEnter, this);
}

void TControl::MouseLeave()
{
    Fire(OnMouseLeave, this);
}

void TControl::paintEvent(QPaintEvent*)
{
    Dispatch(this, [this] {
        QPainter painter(this);
        if (FErase && !FControlStyle.Contains(csOpaque))
            painter.fillRect(rect(), ColorToQColor(FColor));
        FCanvas->Attach(&painter);
        const auto detach = qScopeGuard([this] { FCanvas->Attach(nullptr); });
        Paint();
    });
}

void TControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!FSettingBounds)
        Dispatch(this, [this] { ResizeIfChanged(); });
}

void TControl::mousePressEvent(QMouseEvent* event)
{
    FMoveAfterEnter = false;
    Dispatch(this, [&] {
        const auto button = ButtonOf(event->button());
        if (!button)
            return;
        if (*button == mbLeft && FControlStyle.Contains(csClickEvents))
            FClicked = true;
        const QPoint p = event->position().toPoint();
        MouseDown(*button, ShiftOf(event), p.x(), p.y());
    });
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    Dispatch(this, [&] {
        const auto button = ButtonOf(event->button());
        if (!button)
            return;
        if (!FControlStyle.Contains(csDoubleClicks)) {
            mousePressEvent(event);
            return;
        }
        FClicked = false;
        if (*button == mbLeft)
            DblClick();
        const QPoint p = event->position().toPoint();
        MouseDown(*button, ShiftOf(event) << ssDouble, p.x(), p.y());
    });
}

void TControl::mouseReleaseEvent(QMouseEvent* event)
{
    Dispatch(this, [&] {
        const auto button = ButtonOf(event->button());
        if (!button)
            return;
        const QPoint p = event->position().toPoint();
        if (*button == mbLeft && FClicked) {
            FClicked = false;
            if (rect().contains(p))
                Click();
        }
        MouseUp(*button, ShiftOf(event), p.x(), p.y());
    });
}

void TControl::mouseMoveEvent(QMouseEvent* event)
{
    // The window system asks for the cursor whenever the pointer moves onto or over a
    // window.
    Perform(WM_SETCURSOR);
    FMoveAfterEnter = false;
    Dispatch(this, [&] {
        const QPoint p = event->position().toPoint();
        MouseMove(ShiftOf(event), p.x(), p.y());
    });
}

void TControl::WndProc(TMessage& Message)
{
    if (Message.Msg != WM_SETCURSOR)
        return;
    ShowCursor(Screen->GetCursor() != crDefault ? Screen->GetCursor() : FCursor);
    Message.Result = 1;
}

void TControl::enterEvent(QEnterEvent*)
{
    Perform(WM_SETCURSOR);
    if (!IsEntered(this)) {
        EnteredControls().emplace_back(this);
        LeaveWatch::Install();
    }
    Dispatch(this, [this] { MouseEnter(); });
    // The window system reports the pointer's place to a control it enters, also when the
    // control comes to lie under a pointer at rest (a window opening under it). Qt sends
    // a move only when the pointer moves: an entry by a move is followed by that move at
    // once, any other gets one of its own when the events at hand have been handled.
    if (!FMoveAfterEnter) {
        FMoveAfterEnter = true;
        QMetaObject::invokeMethod(this, [this] { MoveAfterEnter(); }, Qt::QueuedConnection);
    }
}

void TControl::MoveAfterEnter()
{
    // Nothing once a move, a press or the leave came first, nor while a button is held: a
    // drag's own moves follow.
    if (!std::exchange(FMoveAfterEnter, false) || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (!rect().contains(p))
        return;
    // A control inside this one that lies under the pointer gets the move instead.
    for (QWidget* w = childAt(p); w && w != this; w = w->parentWidget())
        if (dynamic_cast<TControl*>(w))
            return;
    Dispatch(this, [&] { MouseMove(ShiftStateOf(QGuiApplication::keyboardModifiers(), Qt::NoButton), p.x(), p.y()); });
}

void TControl::leaveEvent(QEvent*)
{
    Leave();
}

void TControl::Leave()
{
    FMoveAfterEnter = false;
    if (ForgetEntry(this))
        Dispatch(this, [this] { MouseLeave(); });
}

TGraphicControl::TGraphicControl(QWidget* AOwner) : TControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
}

TCustomControl::TCustomControl(QWidget* AOwner) : TControl(AOwner)
{
    setFocusPolicy(Qt::ClickFocus);
    SetErasesBackground(true);
}

} // namespace vcl
