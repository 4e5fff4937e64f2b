#include "vcl/stdctrls.h"

#include "vcl/forms.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QMouseEvent>

#include <climits>

namespace vcl {

// --- static text -------------------------------------------------------------------

TStaticText::TStaticText(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    const TNotifyEvent fontChanged = GetFont()->OnChange;
    GetFont()->OnChange = [this, fontChanged](TObject* Sender) {
        Fire(fontChanged, Sender);
        AdjustSize();
    };
    AdjustSize();
}

void TStaticText::SetCaption(const String& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    AdjustSize();
    update();
}

void TStaticText::SetAlignment(TAlignment alignment)
{
    if (alignment != FAlignment) {
        FAlignment = alignment;
        update();
    }
}

void TStaticText::SetBorderStyle(TStaticBorderStyle style)
{
    if (style != FBorderStyle) {
        FBorderStyle = style;
        AdjustSize();
        update();
    }
}

void TStaticText::SetAutoSize(bool v)
{
    if (v != FAutoSize) {
        FAutoSize = v;
        AdjustSize();
    }
}

void TStaticText::AdjustSize()
{
    if (!FAutoSize)
        return;
    TCanvas* canvas = TControl::GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    const int w = canvas->TextWidth(FCaption) + 2 * BorderWidth();
    const int h = canvas->TextHeight(FCaption) + 2 * BorderWidth();
    const int left = FAlignment == taRightJustify ? GetLeft() + GetWidth() - w : GetLeft();
    SetBounds(left, GetTop(), w, h);
}

void TStaticText::Paint()
{
    TCanvas* canvas = TControl::GetCanvas();
    const int w = GetWidth();
    const int h = GetHeight();
    const int border = BorderWidth();
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    if (FBorderStyle == sbsSingle) {
        pen->SetColor(clWindowFrame);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->Rectangle(0, 0, w, h);
    } else if (FBorderStyle == sbsSunken) {
        pen->SetColor(clBtnShadow);
        canvas->MoveTo(0, h - 1);
        canvas->LineTo(0, 0);
        canvas->LineTo(w, 0);
        pen->SetColor(clBtnHighlight);
        canvas->MoveTo(w - 1, 1);
        canvas->LineTo(w - 1, h - 1);
        canvas->LineTo(0, h - 1);
    }
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    const int textWidth = canvas->TextWidth(FCaption);
    int x = border;
    if (FAlignment == taRightJustify)
        x = w - border - textWidth;
    else if (FAlignment == taCenter)
        x = (w - textWidth) / 2;
    canvas->TextOut(x, border, FCaption);
}

// --- edit box ------------------------------------------------------------------------

TCustomEdit::TCustomEdit(QWidget* AOwner) : TCustomControl(AOwner), FEdit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEdit);
    FEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FEdit->setMaxLength(INT_MAX);
    FEdit->setMouseTracking(true);
    FEdit->installEventFilter(this);
    setFocusProxy(FEdit);
    QObject::connect(FEdit, &QLineEdit::textChanged, this, [this] { Dispatch(this, [this] { Change(); }); });
    const TNotifyEvent fontChanged = GetFont()->OnChange;
    GetFont()->OnChange = [this, fontChanged](TObject* Sender) {
        Fire(fontChanged, Sender);
        ApplyColours();
    };
    SetColor(clWindow);
    ApplyColours();
    SetBounds(GetLeft(), GetTop(), 121, 21);
}

String TCustomEdit::GetText() const
{
    return FEdit->text();
}

void TCustomEdit::SetText(const String& text)
{
    FEdit->setText(text);
}

bool TCustomEdit::GetReadOnly() const
{
    return FEdit->isReadOnly();
}

void TCustomEdit::SetReadOnly(bool v)
{
    FEdit->setReadOnly(v);
}

void TCustomEdit::Change()
{
    Fire(OnChange, this);
}

void TCustomEdit::ColorChanged()
{
    ApplyColours();
}

void TCustomEdit::ApplyColours()
{
    QPalette palette = FEdit->palette();
    palette.setColor(QPalette::Base, ColorToQColor(GetColor()));
    palette.setColor(QPalette::Text, ColorToQColor(GetFont()->GetColor()));
    FEdit->setPalette(palette);
}

bool TCustomEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FEdit)
        return TCustomControl::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        QMouseEvent mapped(e->type(), FEdit->mapTo(this, e->position()), e->globalPosition(), e->button(),
                           e->buttons(), e->modifiers(), e->pointingDevice());
        if (event->type() == QEvent::MouseButtonPress)
            mousePressEvent(&mapped);
        else if (event->type() == QEvent::MouseButtonRelease)
            mouseReleaseEvent(&mapped);
        else if (event->type() == QEvent::MouseButtonDblClick)
            mouseDoubleClickEvent(&mapped);
        else
            mouseMoveEvent(&mapped);
        break;
    }
    default: break;
    }
    return false;
}

// --- memo --------------------------------------------------------------------------------

TMemo::TMemo(QWidget* AOwner) : TCustomControl(AOwner), FText(new QPlainTextEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FText);
    FText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FText->setLineWrapMode(QPlainTextEdit::NoWrap);
    setFocusProxy(FText);
    SetColor(clWindow);
    SetBounds(GetLeft(), GetTop(), 185, 89);
}

QStringList TMemo::GetLines() const
{
    const QString text = FText->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TMemo::ClearLines()
{
    FText->clear();
}

void TMemo::AddLine(const String& line)
{
    // The caret and the view stay where they are (the text box would follow the end,
    // also when it shows next): a memo filled line by line opens at its first line.
    QScrollBar* bar = FText->verticalScrollBar();
    const int top = bar->value();
    QTextCursor caret = FText->textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    FText->appendPlainText(line);
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    FText->setTextCursor(caret);
    bar->setValue(top);
}

bool TMemo::GetReadOnly() const
{
    return FText->isReadOnly();
}

void TMemo::SetReadOnly(bool v)
{
    FText->setReadOnly(v);
}

} // namespace vcl
