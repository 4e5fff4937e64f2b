#include "vcl/comctrls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

std::vector<TStatusBar*>& AutoHintBars()
{
    static std::vector<TStatusBar*> bars;
    return bars;
}

void ShowHintOnBars(TObject*)
{
    for (TStatusBar* bar : AutoHintBars())
        bar->SetSimpleText(Application->GetHint());
}

} // namespace

TStatusBar::TStatusBar(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    SetBounds(GetLeft(), GetTop(), 200, 19);
}

TStatusBar::~TStatusBar()
{
    SetAutoHint(false);
}

void TStatusBar::SetSimpleText(const String& text)
{
    if (text == FSimpleText)
        return;
    FSimpleText = text;
    update();
}

void TStatusBar::SetAutoHint(bool v)
{
    auto& bars = AutoHintBars();
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    FAutoHint = v;
    if (v) {
        bars.push_back(this);
        Application->OnHint = ShowHintOnBars;
        Application->TrackHints();
    }
}

void TStatusBar::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(3, (GetHeight() - canvas->TextHeight(FSimpleText)) / 2, FSimpleText);
}

TScrollBar::TScrollBar(QWidget* AOwner) : TCustomControl(AOwner), FBar(new QScrollBar(Qt::Horizontal, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBar);
    setFocusProxy(FBar);
    setFocusPolicy(Qt::StrongFocus);
    FBar->installEventFilter(this);
    QObject::connect(FBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncing)
            Dispatch(this, [this, v] { SetPosition(v); });
    });
    Sync();
    SetBounds(GetLeft(), GetTop(), 121, 17);
}

void TScrollBar::SetKind(TScrollBarKind kind)
{
    FBar->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
}

void TScrollBar::SetParams(int position, int min, int max)
{
    if (max < min)
        max = min;
    position = std::clamp(position, min, max);
    const bool changed = position != FPosition;
    FMin = min;
    FMax = max;
    FPosition = position;
    Sync();
    if (changed)
        Change();
}

void TScrollBar::SetSmallChange(int v)
{
    FSmallChange = v;
    Sync();
}

void TScrollBar::SetLargeChange(int v)
{
    FLargeChange = v;
    Sync();
}

void TScrollBar::Sync()
{
    FSyncing = true;
    FBar->setRange(FMin, FMax);
    FBar->setValue(FPosition);
    FBar->setSingleStep(std::max(FSmallChange, 1));
    FBar->setPageStep(std::max(FLargeChange, 1));
    FSyncing = false;
}

void TScrollBar::Change()
{
    Fire(OnChange, this);
}

namespace {

// What a key does on a horizontal bar: what its arrow buttons do, Right and End, Page Down
// towards the maximum, Left and Home, Page Up towards the minimum. Qt's bar turns its
// controls around so that the wheel scrolls the natural way, and Left and Right with them.
QAbstractSlider::SliderAction HorizontalKeyAction(int key)
{
    switch (key) {
    case Qt::Key_Left: return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right: return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
    default: return QAbstractSlider::SliderNoAction;
    }
}

} // namespace

bool TScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FBar && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const TKeyEvent& handler = event->type() == QEvent::KeyPress ? OnKeyDown : OnKeyUp;
        int vk = VirtualKeyOf(key->key());
        if (handler && vk != 0) {
            Dispatch(this, [&] { handler(this, vk, KeyShiftState(key)); });
            if (vk == 0)
                return true;
        }
        if (event->type() == QEvent::KeyPress && FBar->orientation() == Qt::Horizontal) {
            const QAbstractSlider::SliderAction action = HorizontalKeyAction(key->key());
            if (action != QAbstractSlider::SliderNoAction) {
                FBar->triggerAction(action);
                return true;
            }
        }
    }
    return TCustomControl::eventFilter(watched, event);
}

// --- up-down ------------------------------------------------------------------------------

TUpDown::TUpDown(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    SetBounds(GetLeft(), GetTop(), 16, 21);
}

void TUpDown::Press(TUDBtnType Button)
{
    const long long step = Button == btNext ? FIncrement : -static_cast<long long>(FIncrement);
    const long long lo = std::min(FMin, FMax);
    const long long hi = std::max(FMin, FMax);
    FPosition = static_cast<int>(std::clamp(FPosition + step, lo, hi));
    Fire(OnClick, this, Button);
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft && rect().contains(X, Y))
        Press(Y < height() / 2 ? btNext : btPrev);
}

void TUpDown::Paint()
{
    TCanvas* canvas = GetCanvas();
    const int w = width();
    const int half = height() / 2;
    for (int part = 0; part < 2; ++part) {
        const int top = part * half;
        const int h = part == 0 ? half : height() - half;
        canvas->GetBrush()->SetColor(clBtnFace);
        canvas->FillRect(Rect(0, top, w, top + h));
        canvas->GetPen()->SetColor(clBtnShadow);
        canvas->Rectangle(0, top, w, top + h);
        // A small filled triangle pointing up (upper arrow) or down.
        canvas->GetPen()->SetColor(clBlack);
        const int cx = w / 2;
        const int cy = top + h / 2;
        for (int row = 0; row < 3; ++row) {
            const int y = part == 0 ? cy - 1 + row : cy + 1 - row;
            canvas->MoveTo(cx - row, y);
            canvas->LineTo(cx + row + 1, y);
        }
    }
}

} // namespace vcl

