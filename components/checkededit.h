// The common ground of the package's checked edit boxes: a labelled edit box that
// judges its text at every change. A valid text is saved and gives the window colour;
// an invalid one gives a red background and, with HelpHint set, a balloon with an
// example of the expected input while the box is visible. The OnChange event fires
// after that, so a handler sees the new colour and value.
//
// Text set by the box itself (setText) fires OnChange only with OnSetValueCallback set;
// the box's own judging runs all the same. Invalid input is never an exception.
#pragma once

#include "vcl/balloonhint.h"
#include "vcl/labelededit.h"

#include <string>

class TCheckedEdit : public vcl::TCustomLabeledEdit {
public:
    bool HelpHint = false;           // show the balloon while the text is invalid
    bool AllowEmptyText = false;     // the empty text counts as valid
    bool OnSetValueCallback = false; // let setText fire OnChange
    bool CheckValidity = true;       // judge the text at all; when false every text is valid

    virtual bool isValid() = 0;
    // Takes the number of a text judged valid.
    virtual void saveValue() = 0;
    virtual void showHelpHint(bool show) = 0;

    void setText(const std::string& text);
    // The box and every control on its chain of parents are visible.
    bool isVisible() const;
    bool isEmpty() const;
    // The text as narrow (UTF-8) text.
    std::string text() const;

    vcl::TBalloonHint* GetBalloonHint() const { return FHint; }

protected:
    explicit TCheckedEdit(QWidget* AOwner);

    void Change() override;
    // With show, HelpHint and the box visible: the balloon, with the description when
    // one is given, at the box's bottom-right corner. Otherwise the balloon goes.
    void showBalloon(bool show, const char* description);

private:
    vcl::TBalloonHint* FHint;
};
