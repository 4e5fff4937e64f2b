#include "vcl/statusbar.h"

#include <QApplication>
#include <QEvent>

namespace vcl {

namespace {

// The part of a hint after '|', or the whole hint when it has none.
String LongHint(const String& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace

TCustomStatusBar::TCustomStatusBar(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 0, DefaultHeight);
    installEventFilter(this); // to follow a new parent
    Follow(parentWidget());
}

TCustomStatusBar::~TCustomStatusBar()
{
    if (FAutoHint)
        qApp->removeEventFilter(this);
}

void TCustomStatusBar::SetSimplePanel(bool v)
{
    if (v != FSimplePanel) {
        FSimplePanel = v;
        update();
    }
}

void TCustomStatusBar::SetSimpleText(const String& text)
{
    if (text != FSimpleText) {
        FSimpleText = text;
        update();
    }
}

void TCustomStatusBar::SetAutoHint(bool v)
{
    if (v == FAutoHint)
        return;
    FAutoHint = v;
    if (v)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TCustomStatusBar::Follow(QWidget* parent)
{
    if (FFollowed)
        FFollowed->removeEventFilter(this);
    FFollowed = parent;
    if (FFollowed) {
        FFollowed->installEventFilter(this);
        DockAtBottom();
    }
}

void TCustomStatusBar::DockAtBottom()
{
    if (FFollowed)
        SetBounds(0, FFollowed->height() - GetHeight(), FFollowed->width(), GetHeight());
}

void TCustomStatusBar::ShowHintOf(QWidget* widget)
{
    if (!widget || widget->window() != window())
        return;
    String hint;
    for (QWidget* w = widget; w && hint.isEmpty(); w = w->parentWidget()) {
        if (const auto* control = dynamic_cast<const TControl*>(w))
            hint = control->GetHint();
        if (w->isWindow())
            break;
    }
    SetSimpleText(LongHint(hint));
}

bool TCustomStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ParentChange) {
        Follow(parentWidget());
    } else if (watched == FFollowed && event->type() == QEvent::Resize) {
        DockAtBottom();
    } else if (FAutoHint && event->type() == QEvent::Enter && watched->isWidgetType()) {
        ShowHintOf(static_cast<QWidget*>(watched));
    }
    return TCustomControl::eventFilter(watched, event);
}

void TCustomStatusBar::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(GetClientRect());
    if (!FSimplePanel)
        return;
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(3, (GetHeight() - canvas->TextHeight(FSimpleText)) / 2, FSimpleText);
}

} // namespace vcl
