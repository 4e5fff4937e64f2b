// Check boxes, radio buttons and drop-down combo boxes, with the original platform's
// events: a check box fires OnClick whenever Checked changes, by the user or by code;
// a radio button fires OnClick whenever it becomes checked, by the user or by code,
// and unchecks the radio buttons beside it on the same parent (which fire nothing);
// a combo box fires OnChange only when the user chooses an item, never when code
// sets ItemIndex or Text.
#pragma once

#include "vcl/forms.h"

#include <QStringList>

class QCheckBox;
class QRadioButton;
class QComboBox;

namespace vcl {

class TCheckBox : public TCustomControl {
public:
    explicit TCheckBox(QWidget* AOwner);
    String GetCaption() const;
    void SetCaption(const String& caption);
    bool GetChecked() const { return FChecked; }
    // Fires OnClick when the state changes.
    void SetChecked(bool v);

protected:
    void ColorChanged() override;

private:
    QCheckBox* FBox;
    bool FChecked = false;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TCustomControl {
public:
    explicit TComboBox(QWidget* AOwner);
    void SetStyle(TComboBoxStyle style);

    int GetCount() const;
    String GetItem(int i) const;
    void AddItem(const String& item);
    void ClearItems();
    QStringList GetItems() const;
    int GetItemIndex() const;
    void SetItemIndex(int i);
    // The selected item's text (drop-down list), or the typed text.
    String GetText() const;
    void SetText(const String& text);

    // Chooses item i as the user does: fires OnChange.
    void Choose(int i);

    TNotifyEvent OnChange;

private:
    QComboBox* FBox;
};

class TRadioButton : public TCustomControl {
public:
    explicit TRadioButton(QWidget* AOwner);
    String GetCaption() const;
    void SetCaption(const String& caption);
    bool GetChecked() const { return FChecked; }
    // Checking fires OnClick and unchecks the other radio buttons of the parent.
    void SetChecked(bool v);

private:
    QRadioButton* FButton;
    bool FChecked = false;
};

} // namespace vcl
