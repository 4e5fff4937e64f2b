// An edit box for editing in place: it reports key presses before it handles them
// (a handler that sets the key to 0 swallows it) and the loss of the focus. Tab
// reaches OnKeyPress only while the answer of WindowProc to WM_GETDLGCODE holds
// DLGC_WANTTAB; otherwise it moves the focus as usual.
#pragma once

#include "vcl/messages.h"
#include "vcl/stdctrls.h"

class QLineEdit;

namespace vcl {

// Sender and the typed character: 13 Enter, 27 Esc, 9 Tab (also with Shift).
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

class TInplaceEdit : public TEdit {
public:
    explicit TInplaceEdit(QWidget* AOwner);

    // Whether Shift was held with the key being handled.
    bool ShiftHeld() const { return FShift; }
    // Whether the edit box has the keyboard focus.
    bool Focused() const;

    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnExit;

protected:
    // Fires OnKeyPress.
    virtual void KeyPress(QChar& Key);
    // Fires OnExit.
    virtual void DoExit();
    void WndProc(TMessage& Message) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FLine = nullptr;
    bool FShift = false;
};

} // namespace vcl
