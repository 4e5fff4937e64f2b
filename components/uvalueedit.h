// An edit box that holds a number (see TValueText). Writing a number changes the text
// and so fires OnChange.
#pragma once

#include "components/uvaluetext.h"
#include "vcl/stdctrls.h"

class TValueEdit : public TValueText<vcl::TEdit, &vcl::TEdit::GetText, &vcl::TEdit::SetText> {
public:
    using TValueText::TValueText;
};
