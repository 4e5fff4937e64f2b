// Edit boxes for plain numbers: TFloatEditBox for decimal numbers ("5,3", "- 4.3") and
// TIntEditBox for whole numbers ("-3", "- 3"), grammars in components/numbergrammar.h.
// A box is valid when its text matches the grammar (or is empty with AllowEmptyText)
// and its number lies within the limits that were set, both inclusive; an allowed
// empty text counts as 0 for the limits. With CheckValidity false every text is valid
// and a text without a number gives 0.
//
// The value is the number of the last valid text. setValue shows the number and reads
// it back, so a float box holds what it shows (rounded to Precision digits). Numbers
// outside the limits still show; the box is then red and holds them.
#pragma once

#include "components/checkededit.h"

class TTypeEditBox : public TCheckedEdit {
public:
    virtual void presentValue() = 0;

protected:
    using TCheckedEdit::TCheckedEdit;

    bool upperLimitSet = false;
    bool lowerLimitSet = false;
};

// The typed parts of a box holding numbers of type T.
template <class T>
class TNumberEditBox : public TTypeEditBox {
public:
    T getValue() const { return value; }
    void setValue(T v)
    {
        value = v;
        presentValue();
    }
    T GetUpperLimit() const { return upperLimit; }
    T GetLowerLimit() const { return lowerLimit; }
    // Sets the limit and lets it take part in judging from the next text change on.
    void setUpperLimit(T limit)
    {
        upperLimit = limit;
        upperLimitSet = true;
    }
    void setLowerLimit(T limit)
    {
        lowerLimit = limit;
        lowerLimitSet = true;
    }

    // The number of the text; 0 for a text without one.
    virtual T parseValue() const = 0;
    bool isValid() override;
    void saveValue() override { value = parseValue(); }

protected:
    using TTypeEditBox::TTypeEditBox;
    // The grammar of the text.
    virtual const char* pattern() const = 0;

    T value{};
    T upperLimit{};
    T lowerLimit{};
};

class TFloatEditBox : public TNumberEditBox<float> {
public:
    unsigned Precision = 2; // digits after the point when the value is shown

    explicit TFloatEditBox(QWidget* AOwner);
    float parseValue() const override;
    void presentValue() override;
    void showHelpHint(bool show) override;

protected:
    const char* pattern() const override;
};

class TIntEditBox : public TNumberEditBox<int> {
public:
    explicit TIntEditBox(QWidget* AOwner);
    int parseValue() const override;
    void presentValue() override;
    void showHelpHint(bool show) override;

protected:
    const char* pattern() const override;
};
