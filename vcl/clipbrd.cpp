#include "vcl/clipbrd.h"

namespace vcl {

String TClipboard::GetAsText() const
{
    return UserInterface().GetClipboardText();
}

void TClipboard::SetAsText(const String& text)
{
    UserInterface().SetClipboardText(text);
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}

} // namespace vcl
