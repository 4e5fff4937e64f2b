#include "vcl/checkctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace vcl {

namespace {

void Embed(QWidget* host, QWidget* inner)
{
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner);
    host->setFocusProxy(inner);
}

} // namespace

TCheckBox::TCheckBox(QWidget* AOwner) : TCustomControl(AOwner), FBox(new QCheckBox(this))
{
    Embed(this, FBox);
    FBox->setMouseTracking(true);
    // clicked: the user's toggle only; the state is already the new one.
    QObject::connect(FBox, &QCheckBox::clicked, this, [this](bool checked) {
        Dispatch(this, [this, checked] {
            FChecked = checked;
            Click();
        });
    });
    SetBounds(GetLeft(), GetTop(), 97, 17);
}

String TCheckBox::GetCaption() const
{
    return FBox->text();
}

void TCheckBox::SetCaption(const String& caption)
{
    FBox->setText(caption);
}

void TCheckBox::SetChecked(bool v)
{
    if (v == FChecked)
        return;
    FChecked = v;
    {
        const QSignalBlocker block(FBox);
        FBox->setChecked(v);
    }
    Click();
}

void TCheckBox::ColorChanged()
{
    QPalette palette = FBox->palette();
    palette.setColor(QPalette::Window, ColorToQColor(GetColor()));
    FBox->setPalette(palette);
}

TComboBox::TComboBox(QWidget* AOwner) : TCustomControl(AOwner), FBox(new QComboBox(this))
{
    Embed(this, FBox);
    // activated: the user's choice only.
    QObject::connect(FBox, &QComboBox::activated, this,
                     [this](int) { Dispatch(this, [this] { Fire(OnChange, this); }); });
    SetBounds(GetLeft(), GetTop(), 145, 21);
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    FBox->setEditable(style == csDropDown);
}

int TComboBox::GetCount() const
{
    return FBox->count();
}

String TComboBox::GetItem(int i) const
{
    return FBox->itemText(i);
}

void TComboBox::AddItem(const String& item)
{
    const QSignalBlocker block(FBox);
    FBox->addItem(item);
    if (FBox->count() == 1 && !FBox->isEditable())
        FBox->setCurrentIndex(-1);
}

void TComboBox::ClearItems()
{
    const QSignalBlocker block(FBox);
    FBox->clear();
}

QStringList TComboBox::GetItems() const
{
    QStringList items;
    for (int i = 0; i < FBox->count(); ++i)
        items << FBox->itemText(i);
    return items;
}

int TComboBox::GetItemIndex() const
{
    return FBox->currentIndex();
}

void TComboBox::SetItemIndex(int i)
{
    const QSignalBlocker block(FBox);
    FBox->setCurrentIndex(i >= 0 && i < FBox->count() ? i : -1);
}

String TComboBox::GetText() const
{
    return FBox->isEditable() ? FBox->currentText() : (FBox->currentIndex() < 0 ? String() : FBox->currentText());
}

void TComboBox::SetText(const String& text)
{
    const QSignalBlocker block(FBox);
    if (FBox->isEditable())
        FBox->setEditText(text);
    else
        FBox->setCurrentIndex(FBox->findText(text));
}

void TComboBox::Choose(int i)
{
    {
        const QSignalBlocker block(FBox);
        FBox->setCurrentIndex(i);
    }
    Dispatch(this, [this] { Fire(OnChange, this); });
}

// --- radio button ------------------------------------------------------------------------

TRadioButton::TRadioButton(QWidget* AOwner) : TCustomControl(AOwner), FButton(new QRadioButton(this))
{
    Embed(this, FButton);
    // Each radio button sits in a widget of its own, so Qt's grouping cannot see its
    // neighbours: SetChecked keeps them exclusive.
    FButton->setAutoExclusive(false);
    QObject::connect(FButton, &QRadioButton::clicked, this, [this](bool) {
        Dispatch(this, [this] {
            if (FChecked) {
                const QSignalBlocker block(FButton);
                FButton->setChecked(true);
                return;
            }
            SetChecked(true);
        });
    });
    SetBounds(GetLeft(), GetTop(), 113, 17);
}

String TRadioButton::GetCaption() const
{
    return FButton->text();
}

void TRadioButton::SetCaption(const String& caption)
{
    FButton->setText(caption);
}

void TRadioButton::SetChecked(bool v)
{
    if (v == FChecked)
        return;
    FChecked = v;
    {
        const QSignalBlocker block(FButton);
        FButton->setChecked(v);
    }
    if (!v)
        return;
    if (QWidget* parent = parentWidget())
        for (QObject* o : parent->children())
            if (auto* other = dynamic_cast<TRadioButton*>(o); other && other != this)
                other->SetChecked(false);
    Click();
}

} // namespace vcl
