// Controls on QWidget: geometry, painting through a canvas, and the mouse events
// with the original platform's order and shift states.
//
// Mouse order: MouseDown; on release Click (left button, released inside the
// control) then MouseUp. A double click gives DblClick (left button) then MouseDown
// with ssDouble, and its release gives MouseUp without Click. Entering a control gives
// MouseEnter then one MouseMove at the pointer's place, also when the control comes to
// lie under a pointer at rest. A control that got MouseEnter gets its MouseLeave once the
// pointer is no longer over it, also where the window system leaves the leave out, and
// never two leaves for one entry. Every handler that Qt's events reach runs inside
// Dispatch (vcl/forms.h).
#pragma once

#include "vcl/graphics.h"
#include "vcl/messages.h"
#include "vcl/uitypes.h"

#include <QWidget>

#include <memory>

class QMouseEvent;

namespace vcl {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateFlag>;

// The modifier keys and held mouse buttons as a shift state.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

enum TControlStyleFlag { csClickEvents, csDoubleClicks, csOpaque };
using TControlStyle = Set<TControlStyleFlag>;

// Every control is a message target; its own WndProc answers WM_SETCURSOR, and a
// control that handles more messages passes the others on to it.
class TControl : public QWidget, public TObject, public TMessageTarget {
public:
    // The owner is also the parent widget; the control is visible unless hidden.
    explicit TControl(QWidget* AOwner);
    ~TControl() override;

    String GetName() const { return objectName(); }
    void SetName(const String& name) { setObjectName(name); }

    int GetLeft() const { return x(); }
    int GetTop() const { return y(); }
    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    void SetLeft(int v) { SetBounds(v, y(), width(), height()); }
    void SetTop(int v) { SetBounds(x(), v, width(), height()); }
    void SetWidth(int v) { SetBounds(x(), y(), v, height()); }
    void SetHeight(int v) { SetBounds(x(), y(), width(), v); }
    // Moves and sizes the control; Resize runs at once when the size changed.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int GetClientWidth() const { return width(); }
    int GetClientHeight() const { return height(); }
    TRect GetClientRect() const { return Rect(0, 0, width(), height()); }

    bool GetVisible() const { return !isHidden(); }
    void SetVisible(bool v) { setVisible(v); }
    bool GetEnabled() const { return isEnabled(); }
    void SetEnabled(bool v) { setEnabled(v); }
    void SetParent(QWidget* parent);
    QWidget* GetParent() const { return parentWidget(); }

    // "tooltip|status text": the part before '|' is shown as plain text while ShowHint is set.
    String GetHint() const { return FHint; }
    void SetHint(const String& hint);
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool v);
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor cursor);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    TFont* GetFont() const { return FFont.get(); }
    TControlStyle GetControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle style);

    // Schedules a repaint.
    void Invalidate();
    // Repaints at once.
    void Refresh();
    void Repaint() { Refresh(); }

    int Tag = 0;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

protected:
    // Draws the control on GetCanvas().
    virtual void Paint() {}
    // The size changed. Fires OnResize.
    virtual void Resize();
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    void WndProc(TMessage& Message) override;

    // The control's own canvas; it draws only while Paint runs.
    TCanvas* GetCanvas() const;
    // Whether the background is filled with Color before Paint (unless csOpaque).
    void SetErasesBackground(bool v) { FErase = v; }
    // Color changed; controls built on a Qt widget of their own pass it on.
    virtual void ColorChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class ControlCanvas;
    class LeaveWatch;
    void ResizeIfChanged();
    void UpdateToolTip();
    // Shows the cursor on the widget (crDefault: the parent's), unless it shows already.
    void ShowCursor(TCursor cursor);
    // The move that follows an entry when the pointer itself did not move (see enterEvent).
    void MoveAfterEnter();
    // The pointer is off the control: MouseLeave, unless the control had its leave since
    // its last entry. The window system's leave, or LeaveWatch in its place.
    void Leave();

    std::unique_ptr<ControlCanvas> FCanvas;
    std::unique_ptr<TFont> FFont;
    String FHint;
    bool FShowHint = false;
    TCursor FCursor = crDefault;
    TColor FColor = clBtnFace;
    TControlStyle FControlStyle{csClickEvents, csDoubleClicks};
    bool FErase = false;
    bool FClicked = false;
    bool FMoveAfterEnter = false;
    bool FSettingBounds = false;
    QSize FResizedTo{-1, -1};
};

// A control without a window of its own: takes no focus, paints on its parent's
// background.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(QWidget* AOwner);
};

// A windowed control: takes the focus on a click, fills its background with Color.
class TCustomControl : public TControl {
public:
    explicit TCustomControl(QWidget* AOwner);
};

} // namespace vcl
