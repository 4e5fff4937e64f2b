// An edit box whose text must match a regular expression (components/utils.h,
// regex_match): while it does not, the box is red. It holds no value; the form reads
// its text. A pattern that does not compile matches nothing, so every text is red then
// except an allowed empty text.
//
// The colour follows the text only: OnChange fires first (a handler still sees the
// colour of the previous text), and changing Regex or AllowEmptyText takes effect at
// the next text change.
#pragma once

#include "vcl/labelededit.h"

class TRegexEditBox : public vcl::TCustomLabeledEdit {
public:
    explicit TRegexEditBox(QWidget* AOwner);

    vcl::String Regex = QStringLiteral("^.*$");
    bool AllowEmptyText = false; // the empty text counts as valid

    bool isValid() const;
    bool isEmpty() const;

protected:
    void Change() override;
};
