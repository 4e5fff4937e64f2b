// The About box.
#pragma once

#include "vcl/buttons.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

class TfrmAbout : public vcl::TForm {
public:
    explicit TfrmAbout(QWidget* AOwner);

    vcl::TImage* Image1;
    vcl::TLabel* Label1;
    vcl::TLabel* lblAuthor;
    vcl::TButton* Button1;
};

extern TfrmAbout* frmAbout;
