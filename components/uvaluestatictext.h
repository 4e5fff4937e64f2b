// A static text that shows a number (see TValueText): its caption is the text.
#pragma once

#include "components/uvaluetext.h"
#include "vcl/stdctrls.h"

class TValueStaticText
    : public TValueText<vcl::TStaticText, &vcl::TStaticText::GetCaption, &vcl::TStaticText::SetCaption> {
public:
    using TValueText::TValueText;
};
