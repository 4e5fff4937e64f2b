#include "components/checkededit.h"

#include <QScopeGuard>

TCheckedEdit::TCheckedEdit(QWidget* AOwner) : TCustomLabeledEdit(AOwner), FHint(new vcl::TBalloonHint(this))
{
    FHint->SetTitle(QStringLiteral("Example"));
    FHint->SetHideAfter(4000);
    FHint->SetDelay(2000);
}

void TCheckedEdit::setText(const std::string& text)
{
    const vcl::TNotifyEvent handler = OnChange;
    const auto restore = qScopeGuard([&] { OnChange = handler; });
    if (!OnSetValueCallback)
        OnChange = nullptr;
    SetText(vcl::String::fromStdString(text));
}

bool TCheckedEdit::isVisible() const
{
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

bool TCheckedEdit::isEmpty() const
{
    return GetText().isEmpty();
}

std::string TCheckedEdit::text() const
{
    return GetText().toStdString();
}

void TCheckedEdit::Change()
{
    if (isValid()) {
        saveValue();
        SetColor(vcl::clWindow);
        showHelpHint(false);
    } else {
        SetColor(vcl::clRed);
        showHelpHint(true);
    }
    TCustomLabeledEdit::Change();
}

void TCheckedEdit::showBalloon(bool show, const char* description)
{
    if (!show || !HelpHint || !isVisible()) {
        FHint->HideHint();
        return;
    }
    if (description)
        FHint->SetDescription(QString::fromUtf8(description));
    const QPoint corner = mapToGlobal(QPoint(GetClientWidth(), GetClientHeight()));
    FHint->ShowHint(vcl::Point(corner.x(), corner.y()));
}
