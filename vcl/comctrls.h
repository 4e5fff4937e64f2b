// Status bars, scroll bars and up-down arrows.
//
// A status bar with AutoHint shows the application's hint (the long part of the hint
// of the control under the mouse) as its simple text.
//
// A scroll bar fires OnChange whenever Position changes: by the user, by code, and
// when a new Min or Max clamps it. Setting the position it already has fires nothing.
#pragma once

#include "vcl/forms.h"

#include <algorithm>

class QScrollBar;

namespace vcl {

class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(QWidget* AOwner);
    ~TStatusBar() override;
    String GetSimpleText() const { return FSimpleText; }
    void SetSimpleText(const String& text);
    bool GetSimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool v) { FSimplePanel = v; }
    bool GetAutoHint() const { return FAutoHint; }
    void SetAutoHint(bool v);

protected:
    void Paint() override;

private:
    String FSimpleText;
    bool FSimplePanel = true;
    bool FAutoHint = false;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBar : public TCustomControl {
public:
    explicit TScrollBar(QWidget* AOwner);
    void SetKind(TScrollBarKind kind);
    int GetMin() const { return FMin; }
    int GetMax() const { return FMax; }
    int GetPosition() const { return FPosition; }
    void SetMin(int v) { SetParams(FPosition, v, std::max(FMax, v)); }
    void SetMax(int v) { SetParams(FPosition, std::min(FMin, v), v); }
    void SetPosition(int v) { SetParams(v, FMin, FMax); }
    // Sets all three at once; the position is clamped to [Min, Max].
    void SetParams(int position, int min, int max);
    int GetSmallChange() const { return FSmallChange; }
    void SetSmallChange(int v);
    int GetLargeChange() const { return FLargeChange; }
    void SetLargeChange(int v);

    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    virtual void Change();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Sync();
    QScrollBar* FBar;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FSmallChange = 1;
    int FLargeChange = 1;
    bool FSyncing = false;
};

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

// A pair of arrows, the upper one btNext, the lower one btPrev. A press moves Position
// by Increment within [Min, Max] and then fires OnClick with the arrow, also when the
// position is already at its limit. Its OnClick takes the arrow, so it hides the
// control's plain one.
class TUpDown : public TCustomControl {
public:
    explicit TUpDown(QWidget* AOwner);
    int GetMin() const { return FMin; }
    int GetMax() const { return FMax; }
    void SetMin(int v) { FMin = v; }
    void SetMax(int v) { FMax = v; }
    int GetPosition() const { return FPosition; }
    void SetPosition(int v) { FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax)); }
    int GetIncrement() const { return FIncrement; }
    void SetIncrement(int v) { FIncrement = v; }

    // Presses an arrow as the user does.
    void Press(TUDBtnType Button);

    TUDClickEvent OnClick;

protected:
    void Paint() override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FIncrement = 1;
};

} // namespace vcl
