// The channel label of the signal graph: a small owner-drawn check box whose caption
// names the channel in its trace colour. Setting Checked in code fires nothing; only a
// click (Click) toggles the state and fires OnClick.
#pragma once

#include "vcl/controls.h"

class TGraphicCheckBox : public vcl::TCustomControl {
public:
    explicit TGraphicCheckBox(QWidget* AOwner);

    vcl::String GetCaption() const { return FCaption; }
    // Repaints only when the text differs.
    void SetCaption(const vcl::String& caption);
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool v);
    // The channel holds no samples: no box, struck-out caption.
    bool GetEmpty() const { return FEmpty; }
    void SetEmpty(bool v);
    // The channel has marked sample intervals: struck-out caption.
    bool GetHasIntervals() const { return FHasIntervals; }
    void SetHasIntervals(bool v);
    // Caption on a white background.
    // The getter stays as the property's read side, though the frame only sets it.
    bool GetEmphasised() const { return FEmphasised; }
    void SetEmphasised(bool v);
    int BoxSize = 12;

    // Toggles Checked, fires OnClick, repaints.
    void Click() override;

protected:
    void Paint() override;

private:
    vcl::String FCaption;
    bool FChecked = false;
    bool FEmpty = false;
    bool FHasIntervals = false;
    bool FEmphasised = false;
};
