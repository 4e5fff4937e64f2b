#include "components/timedstatusbar.h"

#include <algorithm>

using namespace vcl;

TTimedStatusBar::TTimedStatusBar(QWidget* AOwner) : TCustomStatusBar(AOwner), tmr(new TTimer(this))
{
    tmr->SetOnTimer([this](TObject* Sender) { tmr_Timer(Sender); });
}

TTimedStatusBar::~TTimedStatusBar()
{
    tmr->SetEnabled(false);
}

void TTimedStatusBar::TimedSimpleText(const String& text, int ms)
{
    tmr->SetEnabled(false);
    tmr->SetInterval(static_cast<unsigned>(std::max(ms, 0)));
    SetSimpleText(text);
    tmr->SetEnabled(true);
}

void TTimedStatusBar::tmr_Timer(TObject*)
{
    if (tmr->GetEnabled())
        SetSimpleText(String());
    tmr->SetEnabled(false);
}
