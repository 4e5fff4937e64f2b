// Edit boxes for physical values. Each kind shows and reads its value in one display
// unit, a setting shared by all boxes of the kind (displayUnit_), while callers
// exchange values with it in any unit of the same quantity:
//
//   TDistanceEditBox     m by default; cm, m, km, mile, in, ft
//   TVelocityEditBox     km/h by default; m/s, km/h, ft/s, mph
//   TWeightEditBox       kg by default; kN, kg, t, t', lb, kip
//   TTemperatureEditBox  C by default; C, F
//
// The label shows the display unit in brackets ([m], [°C]). The box holds the last
// valid value read from its text, in the display unit; an invalid text leaves it as
// it was. A distance box in "in" reads and writes fractional inches (5" 3/4), in "ft"
// feet and inches (5' 4"); in every other case the text is a decimal number with "."
// or "," (see components/numbergrammar.h). A changed display unit takes effect at the
// next operation; the value held is not converted.
#pragma once

#include "components/checkededit.h"

#include <string>

class TMultiUnitEditBox : public TCheckedEdit {
public:
    // Converts the value from units to the display unit, shows it and reads it back, so
    // that the value held is what the box shows. A unit of another quantity throws
    // "Unknown units"; value and text then stay as they were.
    virtual void setValue(const float& value, const std::string& units) = 0;
    // The value in units; a unit of another quantity throws "Unknown units".
    virtual float getValue(const std::string& units) = 0;
    bool isValid() override;
    // Shows the value as written in units (components/utils.h, value2str).
    virtual void presentValue(const std::string& units);
    void saveValue() override;
    void showHelpHint(bool show) override;
    virtual void presentLabel() = 0;

    // The label's caption becomes "[unit]".
    void setLabel(const std::string& unit);

protected:
    explicit TMultiUnitEditBox(QWidget* AOwner);

    // setValue and getValue for a kind whose display unit is displayUnit.
    void setValueIn(const std::string& displayUnit, float value, const std::string& units);
    float getValueIn(const std::string& displayUnit, const std::string& units) const;
    // Valid in a grammar that found a match of its own (ok): the flags decide the rest.
    bool validWith(bool ok) const;

    float value = 0;
};

// A kind of box: its display unit is Kind::displayUnit_.
template <class Kind>
class TUnitEditBox : public TMultiUnitEditBox {
public:
    void setValue(const float& v, const std::string& units) override { setValueIn(Kind::displayUnit_, v, units); }
    float getValue(const std::string& units) override { return getValueIn(Kind::displayUnit_, units); }
    void presentLabel() override { setLabel(Kind::displayUnit_); }

protected:
    using TMultiUnitEditBox::TMultiUnitEditBox;
};

class TDistanceEditBox : public TUnitEditBox<TDistanceEditBox> {
public:
    static inline std::string displayUnit_ = "m";

    explicit TDistanceEditBox(QWidget* AOwner);
    bool isValid() override;
    void saveValue() override;
    void showHelpHint(bool show) override;
};

class TVelocityEditBox : public TUnitEditBox<TVelocityEditBox> {
public:
    static inline std::string displayUnit_ = "km/h";

    explicit TVelocityEditBox(QWidget* AOwner);
};

class TWeightEditBox : public TUnitEditBox<TWeightEditBox> {
public:
    static inline std::string displayUnit_ = "kg";

    explicit TWeightEditBox(QWidget* AOwner);
};

// The label shows the degree sign before the unit: [°C].
class TTemperatureEditBox : public TUnitEditBox<TTemperatureEditBox> {
public:
    static inline std::string displayUnit_ = "C";

    explicit TTemperatureEditBox(QWidget* AOwner);
    void presentLabel() override;
};
