#include "vcl/actnlist.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vcl {

TAction::TAction(TActionList*) {}

bool TAction::Execute()
{
    if (!FEnabled)
        return false;
    Fire(OnExecute, this);
    return true;
}

TActionList::TActionList(QWidget* AOwner) : QObject(AOwner), FOwner(AOwner)
{
    qApp->installEventFilter(this);
}

TActionList::~TActionList() = default;

TAction* TActionList::Add()
{
    FActions.push_back(std::make_unique<TAction>(this));
    return FActions.back().get();
}

TAction* TActionList::FindShortCut(TShortCut shortCut) const
{
    if (shortCut == 0)
        return nullptr;
    for (const auto& a : FActions) {
        if (a->GetShortCut() == shortCut)
            return a.get();
        for (TShortCut s : a->SecondaryShortCuts)
            if (s == shortCut)
                return a.get();
    }
    return nullptr;
}

bool TActionList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || FState != asNormal || !FOwner)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != FOwner->window())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int vk = VirtualKeyOf(key->key());
    if (vk == 0)
        return false;
    TAction* action = FindShortCut(ShortCut(vk, KeyShiftState(key)));
    if (!action || !action->GetEnabled())
        return false;
    Dispatch(action, [action] { action->Execute(); });
    return true;
}

} // namespace vcl
