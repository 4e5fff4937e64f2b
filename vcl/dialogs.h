// Message boxes and the beep, through the user-interface seam (vcl/seam.h).
#pragma once

#include "vcl/seam.h"

namespace vcl {

// A plain message with one OK button.
void ShowMessage(const String& text);

// A message box of the given kind and buttons; returns the modal result chosen.
TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// The system beep of a kind; 0 is the default beep.
void MessageBeep(unsigned type);

// The default beep.
void Beep();

} // namespace vcl
