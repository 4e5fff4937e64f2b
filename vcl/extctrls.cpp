#include "vcl/extctrls.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vcl {

void DrawBevel(TCanvas* canvas, int w, int h, bool raised)
{
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(raised ? clBtnHighlight : clBtnShadow);
    canvas->MoveTo(0, h - 1);
    canvas->LineTo(0, 0);
    canvas->LineTo(w - 1, 0);
    pen->SetColor(raised ? clBtnShadow : clBtnHighlight);
    canvas->LineTo(w - 1, h - 1);
    canvas->LineTo(-1, h - 1);
}

String WithoutAccelerator(const String& caption)
{
    String s = caption;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

TPanel::TPanel(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    setContentsMargins(1, 1, 1, 1);
    SetBounds(GetLeft(), GetTop(), 185, 41);
}

void TPanel::SetCaption(const String& caption)
{
    FCaption = caption;
    update();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    FBevelOuter = bevel;
    const int m = bevel == bvNone ? 0 : 1;
    setContentsMargins(m, m, m, m);
    Realign(this);
    update();
}

void TPanel::Paint()
{
    TCanvas* canvas = GetCanvas();
    if (FBevelOuter != bvNone)
        DrawBevel(canvas, GetWidth(), GetHeight(), FBevelOuter == bvRaised);
    if (!FCaption.isEmpty()) {
        canvas->GetFont()->Assign(*GetFont());
        canvas->GetBrush()->SetStyle(bsClear);
        const String text = WithoutAccelerator(FCaption);
        canvas->TextOut((GetWidth() - canvas->TextWidth(text)) / 2, (GetHeight() - canvas->TextHeight(text)) / 2,
                        text);
    }
}

TGroupBox::TGroupBox(QWidget* AOwner) : TCustomControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    setContentsMargins(2, 15, 2, 2);
    SetBounds(GetLeft(), GetTop(), 185, 105);
}

void TGroupBox::SetCaption(const String& caption)
{
    FCaption = caption;
    update();
}

void TGroupBox::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    const String text = WithoutAccelerator(FCaption);
    const int th = canvas->TextHeight(QStringLiteral("0"));
    TPen* pen = canvas->GetPen();
    pen->SetMode(pmCopy);
    pen->SetWidth(1);
    pen->SetColor(clBtnShadow);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(0, th / 2, GetWidth(), GetHeight());
    if (!text.isEmpty()) {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(GetColor());
        canvas->TextOut(8, 0, text);
    }
}

TLabel::TLabel(QWidget* AOwner) : TGraphicControl(AOwner)
{
    const TNotifyEvent fontChanged = GetFont()->OnChange;
    GetFont()->OnChange = [this, fontChanged](TObject* Sender) {
        Fire(fontChanged, Sender);
        AdjustSize();
    };
    AdjustSize();
}

void TLabel::SetCaption(const String& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    AdjustSize();
    update();
}

void TLabel::SetAutoSize(bool v)
{
    FAutoSize = v;
    AdjustSize();
}

void TLabel::AdjustSize()
{
    if (!FAutoSize)
        return;
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    int w = 0;
    const QStringList lines = FCaption.split(u'\n');
    for (const String& line : lines)
        w = std::max(w, canvas->TextWidth(line));
    SetBounds(GetLeft(), GetTop(), w, canvas->TextHeight(QStringLiteral("0")) * static_cast<int>(lines.size()));
}

void TLabel::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    const int th = canvas->TextHeight(QStringLiteral("0"));
    int y = 0;
    for (const String& line : FCaption.split(u'\n')) {
        canvas->TextOut(0, y, line);
        y += th;
    }
}

TImage::TImage(QWidget* AOwner) : TGraphicControl(AOwner) {}

void TImage::SetPicture(const QImage& picture)
{
    FPicture = picture;
    if (AutoSize)
        SetBounds(GetLeft(), GetTop(), picture.width(), picture.height());
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}

// --- radio group -------------------------------------------------------------------------

TRadioGroup::TRadioGroup(QWidget* AOwner) : TCustomControl(AOwner), FBox(new QGroupBox(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBox);
    new QVBoxLayout(FBox);
    SetColor(clBtnFace);
    SetBounds(GetLeft(), GetTop(), 185, 105);
}

String TRadioGroup::GetCaption() const
{
    return FBox->title();
}

void TRadioGroup::SetCaption(const String& caption)
{
    FBox->setTitle(caption);
}

void TRadioGroup::SetItems(const QStringList& items)
{
    for (QRadioButton* b : FButtons)
        delete b;
    FButtons.clear();
    FItems = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], FBox);
        b->setAutoExclusive(false);
        b->setChecked(i == FItemIndex);
        FBox->layout()->addWidget(b);
        QObject::connect(b, &QRadioButton::clicked, this,
                         [this, i](bool) { Dispatch(this, [this, i] { SetItemIndex(i); }); });
        FButtons.push_back(b);
    }
    if (FItemIndex >= static_cast<int>(FButtons.size()))
        FItemIndex = -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(FButtons.size()))
        index = -1;
    for (size_t i = 0; i < FButtons.size(); ++i) {
        const QSignalBlocker block(FButtons[i]);
        FButtons[i]->setChecked(static_cast<int>(i) == index);
    }
    if (index == FItemIndex)
        return;
    FItemIndex = index;
    Click();
}

// --- splitter ------------------------------------------------------------------------------

TSplitter::TSplitter(QWidget* AOwner) : TGraphicControl(AOwner)
{
    SetColor(clBtnFace);
    SetCursor(crVSplit);
    SetBounds(GetLeft(), GetTop(), 3, 3);
}

QWidget* TSplitter::Target() const
{
    QWidget* parent = parentWidget();
    const TAlign align = GetAlign(this);
    if (!parent || align == alNone || align == alClient)
        return nullptr;
    const QRect me = geometry();
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == this || w->isHidden() || GetAlign(w) != align)
            continue;
        const QRect g = w->geometry();
        if ((align == alBottom && g.top() == me.bottom() + 1) || (align == alTop && g.bottom() + 1 == me.top()) ||
            (align == alLeft && g.right() + 1 == me.left()) || (align == alRight && g.left() == me.right() + 1))
            return w;
    }
    return nullptr;
}

namespace {

bool Vertical(TAlign align)
{
    return align == alTop || align == alBottom;
}

} // namespace

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    FTarget = Target();
    if (!FTarget)
        return;
    const bool vertical = Vertical(GetAlign(this));
    FStart = vertical ? GetTop() + Y : GetLeft() + X;
    FStartSize = vertical ? FTarget->height() : FTarget->width();
    FMoved = false;
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!FTarget || !Shift.Contains(ssLeft))
        return;
    const TAlign align = GetAlign(this);
    const bool vertical = Vertical(align);
    const int delta = (vertical ? GetTop() + Y : GetLeft() + X) - FStart;
    // Dragging towards the target shrinks it.
    const int grow = (align == alBottom || align == alRight) ? -delta : delta;
    const int size = std::max(FStartSize + grow, MinSize);
    if (size == (vertical ? FTarget->height() : FTarget->width()))
        return;
    if (vertical)
        FTarget->resize(FTarget->width(), size);
    else
        FTarget->resize(size, FTarget->height());
    Realign(parentWidget());
    FMoved = true;
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const bool moved = FMoved && FTarget;
    FTarget = nullptr;
    FMoved = false;
    if (moved)
        Fire(OnMoved, this);
}

} // namespace vcl
