// What the layer does to the user and the desktop outside a window: message boxes,
// modal dialogs, the beep, the clipboard and the screen cursor. All of it goes
// through one replaceable object, so that tests can script answers and count calls.
#pragma once

#include "vcl/uitypes.h"

class QDialog;

namespace vcl {

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    // A message box; returns the modal result of the button chosen.
    virtual TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // Runs a dialog modally; returns its result.
    virtual TModalResult ShowModal(QDialog& dialog) = 0;
    // The system beep of the given kind (0: the default beep).
    virtual void Beep(unsigned type) = 0;
    virtual String GetClipboardText() = 0;
    virtual void SetClipboardText(const String& text) = 0;
    // The cursor over the whole application; crDefault gives every control its own back.
    virtual void SetScreenCursor(TCursor cursor) = 0;
};

// The interface in force: the desktop's, unless a test installed its own.
TUserInterface& UserInterface();

// Installs `ui` (null: the desktop's again) and returns the one it replaces.
TUserInterface* SetUserInterface(TUserInterface* ui);

// Installs an interface for the life of the guard.
class ScopedUserInterface {
public:
    explicit ScopedUserInterface(TUserInterface& ui) : previous_(SetUserInterface(&ui)) {}
    ~ScopedUserInterface() { SetUserInterface(previous_); }
    ScopedUserInterface(const ScopedUserInterface&) = delete;
    ScopedUserInterface& operator=(const ScopedUserInterface&) = delete;

private:
    TUserInterface* previous_;
};

} // namespace vcl
