#include "app/frames/orvel_f_xygraphchannelselection.h"

#include "app/frames/orvel_f_framexygraph.h"
#include "utils/convert.h"
#include "utils/regex_once.h"

#include <QScopeGuard>

#include <array>

using namespace vcl;

namespace {

// The presets in item order with the filter text each puts into the box; null for
// "&Manual", which leaves the text as it is.
struct Preset {
    const char* caption;
    const char* filter;
};
constexpr std::array<Preset, 8> kPresets{{
    {"&All", ""},
    {"&Manual", nullptr},
    {"&SMP && ADMP", R"((s|a)\d)"},
    {"Strip &1 && digital", R"(\d.1|D)"},
    {"Strip &2 && digital", R"(\d.2|D)"},
    {"Strip &3 && digital", R"(\d.3|D)"},
    {"Strip &4 && digital", R"(\d.4|D)"},
    {"Sig, Sum, &Diff && Digital", "sig|sum|diff|D"},
}};
constexpr int kManual = 1;

std::string ViewKey(const TframeXYGraph& frame)
{
    return frame.cboxView->GetText().toStdString();
}

} // namespace

TfrmXYGraphChannelSelection::TfrmXYGraphChannelSelection(QWidget* AOwner) : TForm(AOwner)
{
    // A window of its own that the owner still destroys.
    if (AOwner)
        setParent(AOwner, Qt::Window);
    hide();
    SetName(QStringLiteral("frmXYGraphChannelSelection"));
    SetCaption(QStringLiteral("Channel Selection"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(192);
    SetClientHeight(436);

    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetHeight(250);
    SetAlign(Panel1, alBottom);

    memoChannels = new TMemo(this);
    memoChannels->SetName(QStringLiteral("memoChannels"));
    memoChannels->SetReadOnly(true);
    memoChannels->setFocusPolicy(Qt::ClickFocus);
    SetAlign(memoChannels, alClient);

    radiogroupSelect = new TRadioGroup(Panel1);
    radiogroupSelect->SetName(QStringLiteral("radiogroupSelect"));
    radiogroupSelect->SetCaption(QStringLiteral("Select channels"));
    radiogroupSelect->SetBounds(8, 4, 176, 172);
    QStringList items;
    for (const Preset& preset : kPresets)
        items << QString::fromLatin1(preset.caption);
    radiogroupSelect->SetItems(items);
    radiogroupSelect->SetItemIndex(0);

    edtFilter = new TLabeledEdit(Panel1);
    edtFilter->SetName(QStringLiteral("edtFilter"));
    edtFilter->GetEditLabel()->SetCaption(QStringLiteral("Filter (PCRE)"));
    edtFilter->SetBounds(8, 196, 176, 21);
    edtFilter->SetEnabled(false);

    btnOk = new TBitBtn(Panel1);
    btnOk->SetName(QStringLiteral("btnOk"));
    btnOk->SetKind(bkOK);
    btnOk->SetBounds(8, 222, 84, 25);
    btnCancel = new TBitBtn(Panel1);
    btnCancel->SetName(QStringLiteral("btnCancel"));
    btnCancel->SetKind(bkCancel);
    btnCancel->SetBounds(100, 222, 84, 25);

    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    edtFilter->OnChange = [this](TObject* s) { edtFilterChange(s); };
    radiogroupSelect->OnClick = [this](TObject* s) { radiogroupSelectClick(s); };
    btnOk->OnClick = [this](TObject* s) { btnOkClick(s); };
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    DoCreate();
}

TfrmXYGraphChannelSelection::~TfrmXYGraphChannelSelection()
{
    OnHide = nullptr;
}

bool TfrmXYGraphChannelSelection::matches(const std::string& name) const
{
    try {
        return pattern_valid_ && Convert::regex_match(name, filter_pattern);
    } catch (...) {
        return false;
    }
}

void TfrmXYGraphChannelSelection::select_all()
{
    if (GetVisible())
        radiogroupSelect->SetItemIndex(0);
    else
        pending_preset = 0;
}

void TfrmXYGraphChannelSelection::edtFilterChange(TObject*)
{
    const String text = edtFilter->GetText();
    filter_pattern = text.isEmpty() ? std::string(".*") : text.toStdString();
    // A pattern that does not compile lists nothing and says why in the box's hint.
    const std::string error = orv::regex_once::compile_error(filter_pattern);
    pattern_valid_ = error.empty();
    edtFilter->SetColor(pattern_valid_ ? clWindow : clRed);
    edtFilter->SetHint(pattern_valid_ ? String() : QStringLiteral("Invalid pattern: ") + QString::fromStdString(error));
    edtFilter->SetShowHint(!pattern_valid_);
    memoChannels->ClearLines();
    for (const std::string& name : channel_names)
        if (matches(name))
            memoChannels->AddLine(QString::fromStdString(name));
}

void TfrmXYGraphChannelSelection::radiogroupSelectClick(TObject*)
{
    const int index = radiogroupSelect->GetItemIndex();
    if (index >= 0 && index < static_cast<int>(kPresets.size()) && kPresets[static_cast<size_t>(index)].filter)
        edtFilter->SetText(QString::fromLatin1(kPresets[static_cast<size_t>(index)].filter));
    edtFilter->SetEnabled(index == kManual);
    if (edtFilter->GetEnabled())
        edtFilter->setFocus();
    else
        btnOk->setFocus();
}

void TfrmXYGraphChannelSelection::FormShow(TObject*)
{
    if (pending_preset != -1) {
        radiogroupSelect->SetItemIndex(pending_preset);
        pending_preset = -1;
    }
    radiogroupSelect->setFocus();
    edtFilterChange(this);
}

void TfrmXYGraphChannelSelection::FormHide(TObject*)
{
    pending_preset = -1;
}

void TfrmXYGraphChannelSelection::btnOkClick(TObject*)
{
    SetModalResult(mrOk);
}

void TfrmXYGraphChannelSelection::btnCancelClick(TObject*)
{
    SetModalResult(mrCancel);
}

// --- the graph frame's side ------------------------------------------------------------

void show_channel_selection(TframeXYGraph& frame)
{
    const std::string key = ViewKey(frame);
    auto found = frame.channel_selections_.find(key);
    if (found == frame.channel_selections_.end() || !found->second) {
        auto* made = new TfrmXYGraphChannelSelection(&frame);
        made->SetCaption(QString::fromStdString(key) + QStringLiteral(" channel selection"));
        found = frame.channel_selections_.insert_or_assign(key, made).first;
    }
    TfrmXYGraphChannelSelection* const dialog = found->second;
    dialog->channel_names.clear();
    for (TGraphicCheckBox* label : frame.labels_)
        if (label->GetVisible() && !label->GetEmpty())
            dialog->channel_names.push_back(label->GetCaption().section(u'|', 0, 0).toStdString());
    if (dialog->ShowModal() != mrOk)
        return;
    frame.applying_selection_ = true;
    const auto applied = qScopeGuard([&] { frame.applying_selection_ = false; });
    auto& states = frame.visibility_[frame.cboxView->GetItemIndex()];
    for (TGraphicCheckBox* label : frame.labels_)
        if (label->GetVisible() && !label->GetEmpty()) {
            const bool checked = dialog->matches(label->GetCaption().toStdString());
            label->SetChecked(checked);
            states[label] = checked;
        }
    frame.draw();
}

bool apply_channel_selection_dialog(TframeXYGraph& frame)
{
    const auto found = frame.channel_selections_.find(ViewKey(frame));
    if (found == frame.channel_selections_.end() || !found->second)
        return false;
    frame.applying_selection_ = true;
    const auto applied = qScopeGuard([&] { frame.applying_selection_ = false; });
    auto& states = frame.visibility_[frame.cboxView->GetItemIndex()];
    bool changed = false;
    for (TGraphicCheckBox* label : frame.labels_)
        if (!label->GetEmpty() && !label->GetHasIntervals()) {
            const bool checked = found->second->matches(label->GetCaption().toStdString());
            changed = changed || label->GetChecked() != checked;
            label->SetChecked(checked);
            states[label] = checked;
        }
    return changed;
}
