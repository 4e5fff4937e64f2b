// Main menus and their items. An item with items of its own opens a submenu; the
// caption "-" makes a separator; "&" marks the accelerator as on the original
// platform. Setting Checked or Enabled in code fires nothing; choosing an enabled item
// (or calling Click) fires OnClick under Dispatch.
#pragma once

#include "vcl/forms.h"

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace vcl {

// Key code with scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(int Key, TShiftState Shift);
// The Qt key sequence of a shortcut.
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

class TMenuItem : public TObject {
public:
    explicit TMenuItem(TObject* AOwner = nullptr);
    ~TMenuItem() override;
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    String GetName() const { return FName; }
    void SetName(const String& name) { FName = name; }
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool v);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v);
    String GetHint() const { return FHint; }
    void SetHint(const String& hint) { FHint = hint; }
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut shortCut);
    int Tag = 0;

    // Appends an item; the menu item owns it from then on.
    void Add(TMenuItem* item);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TMenuItem* GetItem(int i) const { return FItems.at(static_cast<size_t>(i)).get(); }
    TMenuItem* GetParent() const { return FParent; }

    // Fires OnClick, as a choice by the user does.
    virtual void Click();
    TNotifyEvent OnClick;

    // The Qt action behind the item.
    QAction* Action() const { return FAction; }

private:
    void Update();
    void Triggered();

    String FName;
    String FCaption;
    String FHint;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    TShortCut FShortCut = 0;
    TMenuItem* FParent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
    QAction* FAction;
    std::unique_ptr<QMenu> FMenu;
};

// The menu bar of a form: its top-level items are the bar's entries.
class TMainMenu : public TObject {
public:
    // The form gets the menu bar.
    explicit TMainMenu(TForm* AOwner);
    ~TMainMenu() override;
    TMainMenu(const TMainMenu&) = delete;
    TMainMenu& operator=(const TMainMenu&) = delete;

    TMenuItem* GetItems() { return &FItems; }
    void Add(TMenuItem* item);
    QMenuBar* Bar() const { return FBar; }

private:
    TMenuItem FItems;
    QMenuBar* FBar;
};

} // namespace vcl
