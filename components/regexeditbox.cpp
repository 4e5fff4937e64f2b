#include "components/regexeditbox.h"

#include "components/utils.h"

TRegexEditBox::TRegexEditBox(QWidget* AOwner) : TCustomLabeledEdit(AOwner) {}

bool TRegexEditBox::isValid() const
{
    return ComponentUtils::regex_match(GetText().toStdString(), Regex.toStdString()) || (AllowEmptyText && isEmpty());
}

bool TRegexEditBox::isEmpty() const
{
    return GetText().isEmpty();
}

void TRegexEditBox::Change()
{
    TCustomLabeledEdit::Change();
    SetColor(isValid() ? vcl::clWindow : vcl::clRed);
}
