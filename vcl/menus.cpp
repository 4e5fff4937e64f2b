#include "vcl/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vcl {

TShortCut ShortCut(int Key, TShiftState Shift)
{
    TShortCut s = static_cast<TShortCut>(Key & 0xFF);
    if (Shift.Contains(ssShift))
        s |= scShift;
    if (Shift.Contains(ssCtrl))
        s |= scCtrl;
    if (Shift.Contains(ssAlt))
        s |= scAlt;
    return s;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut)
{
    const int vk = shortCut & 0xFF;
    int key = 0;
    for (int q : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp,
                  Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right,
                  Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Plus, Qt::Key_Minus})
        if (VirtualKeyOf(q) == vk)
            key = q;
    if (!key && vk >= VK_F1 && vk < VK_F1 + 24)
        key = Qt::Key_F1 + (vk - VK_F1);
    if (!key && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        key = vk;
    if (!key)
        return {};
    int modifiers = 0;
    if (shortCut & scShift)
        modifiers |= Qt::SHIFT;
    if (shortCut & scCtrl)
        modifiers |= Qt::CTRL;
    if (shortCut & scAlt)
        modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

TMenuItem::TMenuItem(TObject*) : FAction(new QAction())
{
    QObject::connect(FAction, &QAction::triggered, [this] { Triggered(); });
}

TMenuItem::~TMenuItem()
{
    FItems.clear();
    delete FAction;
}

void TMenuItem::Triggered()
{
    Dispatch(this, [this] {
        if (FEnabled)
            Click();
    });
}

void TMenuItem::Click()
{
    Fire(OnClick, this);
}

void TMenuItem::SetCaption(const String& caption)
{
    FCaption = caption;
    Update();
}

void TMenuItem::SetChecked(bool v)
{
    FChecked = v;
    Update();
}

void TMenuItem::SetEnabled(bool v)
{
    FEnabled = v;
    Update();
}

void TMenuItem::SetVisible(bool v)
{
    FVisible = v;
    Update();
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    FShortCut = shortCut;
    FAction->setShortcut(ShortCutToKeySequence(shortCut));
}

void TMenuItem::Update()
{
    // A separator shows no text: Qt would draw a separator with text as a titled section.
    const bool separator = FCaption == QStringLiteral("-");
    FAction->setSeparator(separator);
    FAction->setText(separator ? String() : FCaption);
    FAction->setCheckable(FChecked);
    FAction->setChecked(FChecked);
    FAction->setEnabled(FEnabled);
    FAction->setVisible(FVisible);
}

void TMenuItem::Add(TMenuItem* item)
{
    item->FParent = this;
    FItems.emplace_back(item);
    if (!FMenu) {
        FMenu = std::make_unique<QMenu>();
        FAction->setMenu(FMenu.get());
    }
    FMenu->addAction(item->FAction);
}

TMainMenu::TMainMenu(TForm* AOwner) : FBar(new QMenuBar())
{
    FBar->setNativeMenuBar(false);
    if (AOwner)
        AOwner->SetMenuBar(FBar);
}

TMainMenu::~TMainMenu() = default;

void TMainMenu::Add(TMenuItem* item)
{
    FItems.Add(item);
    FBar->addAction(item->Action());
    // An empty bar has no height; the first entry gives it one.
    if (FBar->height() != FBar->sizeHint().height()) {
        FBar->setFixedHeight(FBar->sizeHint().height());
        if (FBar->parentWidget())
            Realign(FBar->parentWidget());
    }
}

} // namespace vcl
