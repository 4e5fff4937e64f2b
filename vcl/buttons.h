// Push buttons and flat speed buttons. A button's caption marks its accelerator with
// "&". Speed buttons of one GroupIndex (not 0) act as radio buttons: pressing one
// puts it Down and the others of its group up.
#pragma once

#include "vcl/forms.h"

class QPushButton;

namespace vcl {

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(QWidget* AOwner);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index) { FGroupIndex = index; }
    bool GetDown() const { return FDown; }
    void SetDown(bool v);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool v);

protected:
    void Paint() override;
    void Click() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void changeEvent(QEvent* event) override;

private:
    String FCaption;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FPressed = false;
    bool FFlat = false;
};

// A push button; a ModalResult other than mrNone closes its modal form with that result.
class TButton : public TCustomControl {
public:
    explicit TButton(QWidget* AOwner);
    String GetCaption() const;
    void SetCaption(const String& caption);
    TModalResult ModalResult = mrNone;
    // Presses the button as the user does.
    void Click() override;

private:
    QPushButton* FButton;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel };

// A push button of a kind: bkOK shows "OK" and closes its modal form with mrOk,
// bkCancel shows "Cancel" and closes it with mrCancel.
class TBitBtn : public TButton {
public:
    using TButton::TButton;
    TBitBtnKind GetKind() const { return FKind; }
    void SetKind(TBitBtnKind kind);

private:
    TBitBtnKind FKind = bkCustom;
};

} // namespace vcl
