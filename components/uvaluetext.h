// A number view of a control's text, shared by the value static text and the value
// edit box: Int and Float read the text as a number and write a number into it.
// Format decides how Float is written (a picture such as "0.000"; empty: the shortest
// general form); changing it leaves the text as it is. Reading a text that is not a
// number of the kind raises EConvertError.
#pragma once

#include "vcl/sysutils.h"

#include <cstdint>

// GetText and SetText are the member functions of Base that read and write the text.
template <class Base, auto GetText, auto SetText>
class TValueText : public Base {
public:
    using Base::Base;

    vcl::String GetFormat() const { return FFormat; }
    void SetFormat(const vcl::String& Value) { FFormat = Value; }
    int32_t GetInt() const { return vcl::StrToInt((this->*GetText)()); }
    void SetInt(int32_t Value) { (this->*SetText)(vcl::IntToStr(Value)); }
    long double GetFloat() const { return vcl::StrToFloat((this->*GetText)()); }
    void SetFloat(long double Value) { (this->*SetText)(vcl::FormatFloat(FFormat, Value)); }

private:
    vcl::String FFormat;
};
