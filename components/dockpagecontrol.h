// A page control whose pages float into windows of their own and dock again. A left
// double click on the tab strip moves every control of the active page into a new
// TDockPageForm of the page's size; a second double click on the tab with the same
// index, or closing that form, moves them back. The page itself stays in the control,
// empty while its controls float. The floating forms belong to the page control and
// are found by the page's tab index at the time it floated.
#pragma once

#include "vcl/customform.h"
#include "vcl/pagecontrol.h"

#include <QPointer>

#include <map>

namespace vcl {
class TCustomStatusBar;
}

class TDockPageControl : public vcl::TPageControl {
public:
    explicit TDockPageControl(QWidget* AOwner);
    ~TDockPageControl() override;

    // Forgets the floating form (its first entry); called by a form that docks back.
    void release(QWidget* form);

    vcl::TFormBorderStyle GetDockFormBorderStyle() const { return dockFormBorderStyle; }
    // The border of floating forms, those floating now and those to come.
    void setBorderStyle(vcl::TFormBorderStyle value);

    // The floating form of the tab index, or null.
    vcl::TCustomForm* FloatingForm(unsigned key) const;
    size_t FloatingCount() const { return floatingForms.size(); }

protected:
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    std::map<unsigned, vcl::TCustomForm*> floatingForms;
    vcl::TFormBorderStyle dockFormBorderStyle = vcl::bsSizeable;
};

// The floating window of one page: the page's controls above a status bar that shows
// their hints. A double click on its caption bar maximises it or restores it.
class TDockPageForm : public vcl::TCustomForm {
public:
    TDockPageForm(QWidget* AOwner, QWidget* sheet);
    ~TDockPageForm() override;

    QWidget* GetHostSheet() const { return hostSheet.data(); }
    vcl::TCustomStatusBar* GetStatusBar() const { return statusBar; }

protected:
    void DoClose(vcl::TCloseAction& Action) override;

private:
    void FormWindowProc(vcl::TMessage& Message);

    QPointer<QWidget> hostSheet; // not owned; its controls stay here if it goes first
    vcl::TWndMethod oldWindowProc;
    QPointer<vcl::TCustomStatusBar> statusBar; // owned, wherever it is shown
};

// Moves every child control of `from` into `to`, the first one each time, keeping
// their order.
void MoveControls(QWidget* from, QWidget* to);
