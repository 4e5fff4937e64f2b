#include "components/multiuniteditbox.h"

#include "components/numbergrammar.h"
#include "components/utils.h"

namespace {

constexpr const char* decimal_help = "5,3 or 4.3";
constexpr const char* inch_help = "5\"3/4 or 1/2\"";
constexpr const char* feet_help = "5' 4\" or 7'-2\" or 34\"";

bool is_decimal_distance(const std::string& unit)
{
    return unit == "cm" || unit == "m" || unit == "km" || unit == "mile";
}

} // namespace

// --- base ----------------------------------------------------------------------------

TMultiUnitEditBox::TMultiUnitEditBox(QWidget* AOwner) : TCheckedEdit(AOwner) {}

bool TMultiUnitEditBox::validWith(bool ok) const
{
    return !CheckValidity || ok || (AllowEmptyText && isEmpty());
}

bool TMultiUnitEditBox::isValid()
{
    return validWith(ComponentUtils::regex_match(text(), NumberGrammar::decimal_pattern));
}

void TMultiUnitEditBox::presentValue(const std::string& units)
{
    setText(ComponentUtils::value2str(value, units));
}

void TMultiUnitEditBox::saveValue()
{
    if (const auto v = NumberGrammar::read_decimal(text()))
        value = *v;
}

void TMultiUnitEditBox::showHelpHint(bool show)
{
    showBalloon(show, decimal_help);
}

void TMultiUnitEditBox::setLabel(const std::string& unit)
{
    GetEditLabel()->SetCaption(vcl::String::fromStdString("[" + unit + "]"));
}

void TMultiUnitEditBox::setValueIn(const std::string& displayUnit, float v, const std::string& units)
{
    const float converted = static_cast<float>(ComponentUtils::convert_units(v, units, displayUnit));
    const float kept = value;
    value = converted;
    try {
        presentValue(displayUnit);
    } catch (...) {
        value = kept;
        throw;
    }
}

float TMultiUnitEditBox::getValueIn(const std::string& displayUnit, const std::string& units) const
{
    return static_cast<float>(ComponentUtils::convert_units(value, displayUnit, units));
}

// --- kinds ----------------------------------------------------------------------------

// Each kind shows its unit and its value at once: a new box shows "0".
TDistanceEditBox::TDistanceEditBox(QWidget* AOwner) : TUnitEditBox(AOwner)
{
    presentLabel();
    presentValue(displayUnit_);
}

TVelocityEditBox::TVelocityEditBox(QWidget* AOwner) : TUnitEditBox(AOwner)
{
    presentLabel();
    presentValue(displayUnit_);
}

TWeightEditBox::TWeightEditBox(QWidget* AOwner) : TUnitEditBox(AOwner)
{
    presentLabel();
    presentValue(displayUnit_);
}

TTemperatureEditBox::TTemperatureEditBox(QWidget* AOwner) : TUnitEditBox(AOwner)
{
    presentLabel();
    presentValue(displayUnit_);
}

void TTemperatureEditBox::presentLabel()
{
    setLabel("\xC2\xB0" + displayUnit_); // the degree sign, in UTF-8
}

// --- distance in inches and feet ---------------------------------------------------------

bool TDistanceEditBox::isValid()
{
    if (is_decimal_distance(displayUnit_))
        return TMultiUnitEditBox::isValid();
    const std::string t = text();
    if (displayUnit_ == "in")
        return validWith(NumberGrammar::inches_valid(t));
    if (displayUnit_ == "ft")
        return validWith(NumberGrammar::feet_valid(t));
    return validWith(false);
}

void TDistanceEditBox::saveValue()
{
    if (is_decimal_distance(displayUnit_)) {
        TMultiUnitEditBox::saveValue();
        return;
    }
    std::optional<float> v;
    if (displayUnit_ == "in")
        v = NumberGrammar::read_inches(text());
    else if (displayUnit_ == "ft")
        v = NumberGrammar::read_feet(text());
    if (v)
        value = *v;
}

void TDistanceEditBox::showHelpHint(bool show)
{
    if (is_decimal_distance(displayUnit_))
        showBalloon(show, decimal_help);
    else if (displayUnit_ == "in")
        showBalloon(show, inch_help);
    else if (displayUnit_ == "ft")
        showBalloon(show, feet_help);
    else
        showBalloon(show, nullptr);
}
