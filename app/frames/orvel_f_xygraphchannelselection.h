// A small modal dialog that selects channels by a regular expression: it lists the
// names the current pattern matches, offers preset patterns and keeps its preset,
// filter text and pattern from one showing to the next.
#pragma once

#include "vcl/buttons.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/labelededit.h"
#include "vcl/stdctrls.h"

#include <string>
#include <vector>

class TframeXYGraph;

class TfrmXYGraphChannelSelection : public vcl::TForm {
public:
    // The dialog is a top-level window of its own; the owner destroys it with itself.
    explicit TfrmXYGraphChannelSelection(QWidget* AOwner);
    ~TfrmXYGraphChannelSelection() override;

    // --- components --------------------------------------------------------------
    vcl::TMemo* memoChannels;
    vcl::TPanel* Panel1;
    vcl::TRadioGroup* radiogroupSelect;
    vcl::TLabeledEdit* edtFilter;
    vcl::TBitBtn* btnOk;
    vcl::TBitBtn* btnCancel;

    // --- data ------------------------------------------------------------------------
    // The names to list, in label order; the caller refills them before each showing.
    std::vector<std::string> channel_names;
    // The current pattern; ".*" for an empty filter text.
    std::string filter_pattern;
    // The preset to choose at the next showing; -1 for none.
    int pending_preset = -1;

    // Whether the pattern matches somewhere in the name (case-sensitive, unanchored).
    // A pattern that does not compile matches nothing; nothing throws.
    bool matches(const std::string& name) const;
    // Chooses the preset "&All" now when the dialog is showing, else at its next showing.
    void select_all();

    // --- event handlers ------------------------------------------------------------
    void FormShow(vcl::TObject* Sender);
    void FormHide(vcl::TObject* Sender);
    void edtFilterChange(vcl::TObject* Sender);
    void radiogroupSelectClick(vcl::TObject* Sender);
    void btnOkClick(vcl::TObject* Sender);
    void btnCancelClick(vcl::TObject* Sender);

private:
    // Whether filter_pattern compiles.
    bool pattern_valid_ = true;
};

// The graph frame's channel selection: finds or makes the dialog of the current view
// name, fills it with the names of the visible, non-empty labels, shows it, and on OK
// checks exactly the labels it matches and redraws.
void show_channel_selection(TframeXYGraph& frame);
// Checks the labels (neither empty nor with marked intervals) that the current view's
// dialog matches, without redrawing; nothing when the view has no dialog yet. Returns
// whether a label's check state changed.
bool apply_channel_selection_dialog(TframeXYGraph& frame);
