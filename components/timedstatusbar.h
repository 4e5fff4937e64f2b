// A status bar whose simple-panel text clears itself after a given time, so that a
// form can show a passing message without clearing it. Its timer starts with the
// timer defaults (enabled, 1000 ms), so the simple text is cleared once a second
// after construction; the owner puts the bar into simple-panel mode.
#pragma once

#include "vcl/statusbar.h"
#include "vcl/timer.h"

class TTimedStatusBar : public vcl::TCustomStatusBar {
public:
    explicit TTimedStatusBar(QWidget* AOwner);
    ~TTimedStatusBar() override;

    // Shows text and clears it ms milliseconds later; a call before then starts the
    // time anew. A time of 0 or less keeps the text.
    void TimedSimpleText(const vcl::String& text, int ms);

    void tmr_Timer(vcl::TObject* Sender);

private:
    vcl::TTimer* tmr; // owned as a child object
};
