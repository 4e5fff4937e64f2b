#include "components/typeeditbox.h"

#include "components/numbergrammar.h"
#include "components/utils.h"

template <class T>
bool TNumberEditBox<T>::isValid()
{
    if (!CheckValidity)
        return true;
    if (!ComponentUtils::regex_match(text(), pattern()) && !(AllowEmptyText && isEmpty()))
        return false;
    if (!upperLimitSet && !lowerLimitSet)
        return true;
    const T v = parseValue();
    return (!upperLimitSet || v <= upperLimit) && (!lowerLimitSet || v >= lowerLimit);
}

template class TNumberEditBox<float>;
template class TNumberEditBox<int>;

// A new box shows "0", the float box too: Precision applies from the next showing.
TFloatEditBox::TFloatEditBox(QWidget* AOwner) : TNumberEditBox(AOwner)
{
    setText(ComponentUtils::float2str_f(value, 0));
}

const char* TFloatEditBox::pattern() const
{
    return NumberGrammar::decimal_pattern;
}

float TFloatEditBox::parseValue() const
{
    return NumberGrammar::read_decimal(text()).value_or(0.0f);
}

void TFloatEditBox::presentValue()
{
    setText(ComponentUtils::float2str_f(value, Precision));
}

void TFloatEditBox::showHelpHint(bool show)
{
    showBalloon(show, "5,3 or 4.3");
}

TIntEditBox::TIntEditBox(QWidget* AOwner) : TNumberEditBox(AOwner)
{
    presentValue();
}

const char* TIntEditBox::pattern() const
{
    return NumberGrammar::int_pattern;
}

int TIntEditBox::parseValue() const
{
    return NumberGrammar::read_int(text()).value_or(0);
}

void TIntEditBox::presentValue()
{
    setText(ComponentUtils::int2str(value));
}

void TIntEditBox::showHelpHint(bool show)
{
    showBalloon(show, "5 or -3");
}
