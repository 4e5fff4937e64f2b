// The clipboard, through the user-interface seam (vcl/seam.h).
#pragma once

#include "vcl/seam.h"

namespace vcl {

class TClipboard : public TObject {
public:
    String GetAsText() const;
    void SetAsText(const String& text);
};

TClipboard* Clipboard();

} // namespace vcl
