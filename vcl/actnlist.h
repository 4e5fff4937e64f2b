// Actions and action lists. An action's shortcut works while its list's State is
// asNormal and the action is enabled: the key pressed anywhere in the window of the
// list's owner executes it (OnExecute under Dispatch) and goes no further. A suspended
// list lets every key through.
#pragma once

#include "vcl/menus.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vcl {

class TActionList;

class TAction : public TObject {
public:
    explicit TAction(TActionList* list);

    String GetName() const { return FName; }
    void SetName(const String& name) { FName = name; }
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption) { FCaption = caption; }
    String GetHint() const { return FHint; }
    void SetHint(const String& hint) { FHint = hint; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut shortCut) { FShortCut = shortCut; }
    // Further shortcuts of the same action.
    std::vector<TShortCut> SecondaryShortCuts;
    int Tag = 0;

    // Fires OnExecute when the action is enabled; returns whether it fired.
    bool Execute();
    TNotifyEvent OnExecute;

private:
    String FName;
    String FCaption;
    String FHint;
    bool FEnabled = true;
    bool FChecked = false;
    TShortCut FShortCut = 0;
};

enum TActionListState { asNormal, asSuspended, asSuspendedEnabled };

class TActionList : public QObject, public TObject {
public:
    // The shortcuts work in the window of `AOwner`.
    explicit TActionList(QWidget* AOwner);
    ~TActionList() override;

    TActionListState GetState() const { return FState; }
    void SetState(TActionListState state) { FState = state; }

    // Creates an action owned by the list.
    TAction* Add();
    int GetActionCount() const { return static_cast<int>(FActions.size()); }
    TAction* GetAction(int i) const { return FActions.at(static_cast<size_t>(i)).get(); }
    // The action whose shortcut this is, or null.
    TAction* FindShortCut(TShortCut shortCut) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FOwner;
    TActionListState FState = asNormal;
    std::vector<std::unique_ptr<TAction>> FActions;
};

} // namespace vcl
