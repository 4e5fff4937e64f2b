#include "vcl/dialogs.h"

namespace vcl {

void ShowMessage(const String& text)
{
    UserInterface().MessageDlg(text, mtCustom, {mbOK});
}

TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/)
{
    return UserInterface().MessageDlg(text, type, buttons);
}

void MessageBeep(unsigned type)
{
    UserInterface().Beep(type);
}

void Beep()
{
    MessageBeep(0);
}

} // namespace vcl
