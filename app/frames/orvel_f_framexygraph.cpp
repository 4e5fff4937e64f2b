#include "app/frames/orvel_f_framexygraph.h"

#include "app/frames/orvel_f_fft_filter.h"
#include "app/frames/orvel_f_xygraphchannelselection.h"

#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "vcl/clipbrd.h"
#include "vcl/dialogs.h"

#include <QFontMetrics>
#include <QScopeGuard>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>

using namespace vcl;

namespace {

constexpr const char* kLabelHint = "|Click: Left..toggle one, Right..toggle all; Ctrl-Right..filter; Alt-right..FFT";
constexpr const char* kDigitalLabelHint = "|Left click to toggle; Right click to check/uncheck all; Alt-Right click to filter";
// The channel labels: their pitch and size in the strip, and how many a page of the
// strip holds.
constexpr int kLabelPitch = 14;
constexpr int kLabelWidth = 140;
constexpr int kLabelHeight = 13;
constexpr size_t kLabelsPerPage = 256;
// Where the form puts the Auto X box; a longer frame counter pushes it to the right.
constexpr int kAutoXLeft = 462;
constexpr float kLowestFloat = -FLT_MAX;
constexpr float kHighestFloat = FLT_MAX;

String Str(const std::string& s)
{
    return String::fromStdString(s);
}

std::string StdStr(const String& s)
{
    return s.toStdString();
}

// Sets a flag for the life of the guard and clears it afterwards.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

TSpeedButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                         const char* hint)
{
    auto* b = new TSpeedButton(parent);
    b->SetName(QString::fromLatin1(name));
    b->SetCaption(QString::fromLatin1(caption));
    b->SetBounds(left, top, width, 21);
    b->SetHint(QString::fromLatin1(hint));
    b->SetShowHint(true);
    return b;
}

TValueStaticText* MakeValueText(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* t = new TValueStaticText(parent);
    t->SetName(QString::fromLatin1(name));
    t->SetLeft(left);
    t->SetTop(top);
    t->SetCaption(QString::fromLatin1(caption));
    return t;
}

// Where a label after `label` may start: past the widest of the texts `label` shows in
// its own font, with a gap.
int RightOfWidest(const TStaticText* label, std::initializer_list<const char*> texts)
{
    const QFontMetrics metrics(label->GetFont()->ToQFont());
    int widest = 0;
    for (const char* text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(text)));
    return label->GetLeft() + widest + 8;
}

TPanel* MakePanel(QWidget* parent, const char* name, TAlign align, int size)
{
    auto* p = new TPanel(parent);
    p->SetName(QString::fromLatin1(name));
    p->SetBevelOuter(bvNone);
    if (align == alLeft || align == alRight)
        p->SetWidth(size);
    else
        p->SetHeight(size);
    SetAlign(p, align);
    return p;
}

std::string TimeText(const Timestamp& t)
{
    return t.time_string(":", true, ".");
}

} // namespace

// --- construction ------------------------------------------------------------------------

TframeXYGraph::TframeXYGraph(QWidget* AOwner) : TFrame(AOwner)
{
    SetName(QStringLiteral("frameXYGraph"));
    SetBounds(0, 0, 530, 206);
    setMinimumSize(530, 200);
    ShowChannelSelection = [](TframeXYGraph& frame) { show_channel_selection(frame); };
    ShowFFTWindow = [this](const std::vector<float>& signal, unsigned rate) { show_fft_filter(*this, signal, rate); };

    // Bottom: navigation and option buttons.
    panelX = MakePanel(this, "panelX", alBottom, 66);
    btnVeh = MakeButton(panelX, "btnVeh", "Veh", 2, 2, 30, "|Toggle vehicle bar above the graph");
    btnInfo = MakeButton(panelX, "btnInfo", "Info", 33, 2, 30, "|Toggle info bar above the graph");
    btnEmph = MakeButton(panelX, "btnEmph", "Emp", 64, 2, 30,
                         "|Move cursor over channel labels to draw channels in bold");
    btnStored = MakeButton(panelX, "btnStored", "Strd", 98, 2, 32,
                           "|Display stored data: does not follow any incoming data automatically and allows "
                           "detailed examination");
    btnLive = MakeButton(panelX, "btnLive", "Live", 131, 2, 32,
                         "|Display live data: follows any incoming data automatically; appends acqdata and frames "
                         "events");
    btnAxleMode = MakeButton(panelX, "btnAxleMode", "&Axle", 166, 2, 34,
                             "|Draws bars whose heights are proportional to axle weights");
    btnAdjUndo = MakeButton(panelX, "btnAdjUndo", "&Undo", 201, 2, 34, "|Undo changes made in current frame");
    chkBw = new TCheckBox(panelX);
    chkBw->SetName(QStringLiteral("chkBw"));
    chkBw->SetCaption(QStringLiteral("bw"));
    chkBw->SetBounds(238, 4, 40, 17);
    chkBw->SetHint(QStringLiteral("|Show bare axle weights (as opposed to calibrated and possibly redistributed weights)"));
    sbFrame = new TScrollBar(panelX);
    sbFrame->SetName(QStringLiteral("sbFrame"));
    sbFrame->SetBounds(282, 4, 100, 17);
    sbFrame->SetHint(QStringLiteral("|Use Left/Right arrow, Page Up, Page Down, Home and End keys to navigate; use "
                                    "Delete key to delete all data"));
    lblFrame = new TStaticText(panelX);
    lblFrame->SetName(QStringLiteral("lblFrame"));
    lblFrame->SetBounds(386, 5, 70, 17);
    lblFrame->SetHint(QStringLiteral("|Double click to join frames into one"));
    chkAutoX = new TCheckBox(panelX);
    chkAutoX->SetName(QStringLiteral("chkAutoX"));
    chkAutoX->SetBounds(kAutoXLeft, 4, 17, 17);
    chkAutoX->SetHint(QStringLiteral("|Auto X range; If the data contains \"weigh\" or \"il\" diagnostics, it is "
                                     "zoomed to the extent of vehicle on bridge"));
    chkAutoX->SetShowHint(true);
    sbX = new TScrollBar(panelX);
    sbX->SetName(QStringLiteral("sbX"));
    sbX->SetBounds(2, 26, 526, 17);
    sbX->SetHint(QStringLiteral("|Use to scroll backwards and forwards in time"));
    sbX->SetShowHint(true);
    lblGraphWidth = new TStaticText(panelX);
    lblGraphWidth->SetName(QStringLiteral("lblGraphWidth"));
    lblGraphWidth->SetBounds(2, 47, 120, 17);
    lblGraphWidth->SetCaption(QStringLiteral("Width: 00:00:10.000"));
    lblGraphWidth->SetHint(QStringLiteral(
        "|Width of data in view. Click: Left..zoom to on-bridge portion in 'weigh' or 'il', Right..full signal"));
    // Each label of the row starts after the widest text the one before it shows.
    const int afterWidth = RightOfWidest(lblGraphWidth, {"Width: 00:00:10.000", "Width: <NO DATA>"});
    lblTimestamp = MakeValueText(panelX, "lblTimestamp", "Event:   0000-00-00     00:00:00.000", afterWidth, 47);
    lblTimestamp->SetHint(QStringLiteral("|Timestamp of the current event/acqdata"));
    const int afterTimestamp =
        RightOfWidest(lblTimestamp, {"Event:   0000-00-00     00:00:00.000", "Timestamp: <NO DATA>"});
    lblXGlobalMax = MakeValueText(panelX, "lblXGlobalMax", "Data: 00:00:00.000 - 00:00:00.000", afterTimestamp, 47);
    lblXGlobalMax->SetHint(QStringLiteral("|Times of the first and last sample in all data"));
    const int afterData =
        RightOfWidest(lblXGlobalMax, {"Data: 00:00:00.000 - 00:00:00.000", "Data: 00:00:00.000 .. 00:00:00.000"});
    lblXMax = MakeValueText(panelX, "lblXMax", "View: 00:00:00.000 - 00:00:00.000", afterData, 47);
    lblXMax->SetHint(QStringLiteral("|Times of the first and last sample in current view"));

    // Left: y scale and the channel label strip.
    panelY = MakePanel(this, "panelY", alLeft, 149);
    panelYMax = MakePanel(panelY, "panelYMax", alTop, 62);
    cboxView = new TComboBox(panelYMax);
    cboxView->SetName(QStringLiteral("cboxView"));
    cboxView->SetStyle(csDropDownList);
    cboxView->SetBounds(2, 2, 125, 21);
    cboxView->AddItem(QStringLiteral("acqdata"));
    cboxView->SetHint(QStringLiteral("|Select diagnostics/data to display"));
    chkAutoY = new TCheckBox(panelYMax);
    chkAutoY->SetName(QStringLiteral("chkAutoY"));
    chkAutoY->SetBounds(130, 4, 17, 17);
    chkAutoY->SetHint(QStringLiteral("|Check to zoom Y range automatically when navigating between frames"));
    chkAutoY->SetShowHint(true);
    lblYMax = MakeValueText(panelYMax, "lblYMax", "10.240", 2, 26);
    lblYMax->SetFormat(QStringLiteral("0.000"));
    lblYMax->SetHint(QStringLiteral("|Maximum value in view; Click: Left..autozoom view, Right..autozoom this frame, "
                                    "Ctrl-Right..autozoom all frames"));
    lblX = MakeValueText(panelYMax, "lblX", "00:00:00.000", 60, 26);
    lblX->SetVisible(false);
    lblY = MakeValueText(panelYMax, "lblY", "0.000", 60, 43);
    lblY->SetVisible(false);
    panelYMin = MakePanel(panelY, "panelYMin", alBottom, 44);
    btnZero = MakeButton(panelYMin, "btnZero", "Offs", 2, 2, 34, "|Show signals with or without calculated offset");
    btnXS = MakeButton(panelYMin, "btnXS", "&XS", 37, 2, 30,
                       "|Toggle cross-section. This is most useful on the 'logical' display");
    btmMPf = MakeButton(panelYMin, "btmMPf", "MPf", 68, 2, 30,
                        "|Multiply channels by MP Factor - most useful on the 'logical' display");
    lblYMin = MakeValueText(panelYMin, "lblYMin", "-10.240", 2, 26);
    lblYMin->SetFormat(QStringLiteral("0.000"));
    lblYMin->SetHint(QStringLiteral("|Minimum value in view; Click: Left..zoom out, Right..reset zoom"));
    ScrollBox1 = new TScrollBox(panelY);
    ScrollBox1->SetName(QStringLiteral("ScrollBox1"));
    ScrollBox1->SetHint(QStringLiteral("|Click: Left..toggle one, Right..toggle all; Ctrl-Right..filter; Alt-right..FFT"));
    SetAlign(ScrollBox1, alClient);

    // The graph area.
    panelGraphArea = MakePanel(this, "panelGraphArea", alClient, 0);
    lblVeh = new TStaticText(panelGraphArea);
    lblVeh->SetName(QStringLiteral("lblVeh"));
    lblVeh->SetAutoSize(false);
    lblVeh->SetBorderStyle(sbsSunken);
    lblVeh->SetCaption(QStringLiteral("No vehicles"));
    lblVeh->SetHeight(18);
    SetAlign(lblVeh, alTop);
    lblInfo = new TStaticText(panelGraphArea);
    lblInfo->SetName(QStringLiteral("lblInfo"));
    lblInfo->SetAutoSize(false);
    lblInfo->SetBorderStyle(sbsSunken);
    lblInfo->SetHeight(18);
    SetAlign(lblInfo, alTop);
    panelGraphs = MakePanel(panelGraphArea, "panelGraphs", alClient, 0);
    panelXSection = MakePanel(panelGraphs, "panelXSection", alLeft, 2);
    panelXSection->SetVisible(false);
    XS = new TXYMultiGraph(panelXSection);
    XS->SetName(QStringLiteral("XS"));
    SetAlign(XS, alClient);
    panelDigitalSliders = MakePanel(panelGraphs, "panelDigitalSliders", alRight, 34);
    panelDigitalSliders->SetVisible(false);
    scrollDigitalTop = new TScrollBar(panelDigitalSliders);
    scrollDigitalTop->SetName(QStringLiteral("scrollDigitalTop"));
    scrollDigitalTop->SetKind(sbVertical);
    scrollDigitalTop->SetWidth(17);
    scrollDigitalTop->SetLargeChange(10);
    scrollDigitalTop->SetHint(QStringLiteral("|Set the top of digital channel display"));
    SetAlign(scrollDigitalTop, alLeft);
    scrollDigitalBottom = new TScrollBar(panelDigitalSliders);
    scrollDigitalBottom->SetName(QStringLiteral("scrollDigitalBottom"));
    scrollDigitalBottom->SetKind(sbVertical);
    scrollDigitalBottom->SetWidth(17);
    scrollDigitalBottom->SetLargeChange(10);
    scrollDigitalBottom->SetPosition(5);
    scrollDigitalBottom->SetHint(QStringLiteral("|Set the bottom of digital channel display"));
    SetAlign(scrollDigitalBottom, alLeft);
    XY = new TXYMultiGraph(panelGraphs);
    XY->SetName(QStringLiteral("XY"));
    XY->SetCursor(crCross);
    XY->SetHint(QStringLiteral("|Click: Left..measure, Right..set range"));
    SetAlign(XY, alClient);

    actAdj = new TActionList(this);
    actAdj->SetState(asSuspended);
    const auto action = [this](const char* name, TShortCut shortcut, void (TframeXYGraph::*handler)(TObject*)) {
        TAction* a = actAdj->Add();
        a->SetName(QString::fromLatin1(name));
        a->SetCaption(QString::fromLatin1(name));
        a->SetShortCut(shortcut);
        a->OnExecute = [this, handler](TObject* s) { (this->*handler)(s); };
        return a;
    };
    actAdjDel = action("actAdjDel", scCtrl | 'D', &TframeXYGraph::actAdjDelExecute);
    actAdjIns = action("actAdjIns", scCtrl | 'S', &TframeXYGraph::actAdjInsExecute);
    acdAdjAxle = action("acdAdjAxle", scCtrl | 'A', &TframeXYGraph::actAdjLeftExecute);
    actAdjSplit2 = action("actAdjSplit2", scCtrl | 'Q', &TframeXYGraph::actAdjSplit2Execute);
    actAdjSplit3 = action("actAdjSplit3", scCtrl | 'W', &TframeXYGraph::actAdjSplit3Execute);
    actAdjSplitVehicle = action("actAdjSplitVehicle", scCtrl | 'P', &TframeXYGraph::actAdjSplitVehicleExecute);
    actAdjReweigh = action("actAdjReweigh", scCtrl | 'R', &TframeXYGraph::actAdjReweighExecute);
    actAdjEqual = action("actAdjEqual", scCtrl | 'E', &TframeXYGraph::actAdjEqualExecute);
    actAdjUpUp = action("actAdjUpUp", scCtrl | scAlt | 'U', &TframeXYGraph::actAdjUpExecute);
    actAdjUp = action("actAdjUp", scCtrl | 'U', &TframeXYGraph::actAdjUpExecute);
    actAdjDown = action("actAdjDown", scCtrl | 'N', &TframeXYGraph::actAdjUpExecute);
    actAdjDownDown = action("actAdjDownDown", scCtrl | scAlt | 'N', &TframeXYGraph::actAdjUpExecute);
    actAdjUndo = action("actAdjUndo", scCtrl | 'Z', &TframeXYGraph::btnAdjUndoClick);
    weight_steps_ = {{actAdjUpUp, 1.0f}, {actAdjUp, 0.1f}, {actAdjDown, -0.1f}, {actAdjDownDown, -1.0f}};

    // Initial states of the form.
    for (TSpeedButton* b : {btnZero, btnVeh, btnInfo})
        b->GetFont()->SetColor(clRed);
    btnStored->SetGroupIndex(1);
    btnStored->SetDown(true);
    btnStored->GetFont()->SetColor(clGreen);
    btnStored->GetFont()->SetStyle({fsBold});
    btnLive->SetGroupIndex(1);
    btnLive->SetEnabled(false);
    btnAxleMode->SetVisible(false);
    btnAdjUndo->SetEnabled(false);
    btnAdjUndo->SetVisible(false);
    chkBw->SetChecked(true);
    chkBw->SetVisible(false);
    chkAutoY->SetChecked(true);
    sbFrame->SetMax(0);
    sbFrame->SetEnabled(false);
    set_frame_caption(QStringLiteral("Frame: 0/0"));
    XY->SetNGraphs(1);
    XY->SetXMax(10);
    XY->SetYMax(1);
    XY->SetDrawXAxis(true);
    XY->SetDrawYAxis(false);
    XS->SetNGraphs(1);
    XS->SetXMax(1);
    XS->SetYMax(1);

    // Handlers.
    OnResize = [this](TObject* s) { FrameResize(s); };
    cboxView->OnChange = [this](TObject* s) { cboxViewChange(s); };
    chkAutoY->OnClick = [this](TObject* s) { sbFrameChange(s); };
    chkAutoX->OnClick = [this](TObject* s) { sbFrameChange(s); };
    ScrollBox1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        CheckBox1MouseUp(s, b, sh, x, y);
    };
    btnZero->OnClick = [this](TObject* s) { chkOffsetsClick(s); };
    btnXS->OnClick = [this](TObject* s) { chkXSectionClick(s); };
    btnAxleMode->OnClick = [this](TObject* s) { btnAxleModeClick(s); };
    chkBw->OnClick = [this](TObject* s) { chkBwClick(s); };
    btnVeh->OnClick = [this](TObject* s) { btnVehClick(s); };
    btnInfo->OnClick = [this](TObject* s) { btnInfoClick(s); };
    btnEmph->OnClick = [this](TObject* s) { btnEmphClick(s); };
    btnStored->OnClick = [this](TObject* s) { btnStoredClick(s); };
    XS->OnClick = [this](TObject* s) { XSClick(s); };
    XS->OnDblClick = [this](TObject* s) { XSDblClick(s); };
    XY->OnDblClick = [this](TObject* s) { XYDblClick(s); };
    XY->OnXScaleChange = [this](TObject* s) { XYXScaleChange(s); };
    XY->OnYScaleChange = [this](TObject* s) { XYYScaleChange(s); };
    XY->OnCoordsValid = [this](TObject* s) { XYCoordsValid(s); };
    XY->OnCoordsInvalid = [this](TObject* s) { XYCoordsInvalid(s); };
    XY->OnCoordsChange = [this](TObject* s, double x, double y) { XYCoordsChange(s, x, y); };
    XY->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { XYMouseDown(s, b, sh, x, y); };
    XY->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { XYMouseMove(s, sh, x, y); };
    XY->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { XYMouseUp(s, b, sh, x, y); };
    btmMPf->OnClick = [this](TObject* s) { btmMPfClick(s); };
    btnAdjUndo->OnClick = [this](TObject* s) { btnAdjUndoClick(s); };
    lblYMax->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        lblYMaxMouseUp(s, b, sh, x, y);
    };
    lblYMin->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        lblYMinMouseUp(s, b, sh, x, y);
    };
    lblGraphWidth->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        lblGraphWidthMouseUp(s, b, sh, x, y);
    };
    sbFrame->OnChange = [this](TObject* s) { sbFrameChange(s); };
    sbFrame->OnKeyUp = [this](TObject* s, int& key, TShiftState sh) { sbFrameKeyUp(s, key, sh); };
    lblFrame->OnDblClick = [this](TObject* s) { lblFrameDblClick(s); };
    sbX->OnChange = [this](TObject* s) { sbXChange(s); };
    scrollDigitalTop->OnChange = [this](TObject* s) { scrollDigitalTopChange(s); };
    scrollDigitalBottom->OnChange = [this](TObject* s) { scrollDigitalBottomChange(s); };

    XY->SetGraphType(gtFixed);
    XY->SetReductionType(rtSimple);
    XY->SetDrawXAxis(true);
    clear();
    XS->SetGraphType(gtFixed);
    XS->SetReductionType(rtNone);
    reset_cross_section_axes();
    lblVeh->SetHeight(18);
    lblInfo->SetHeight(18);
}

TframeXYGraph::~TframeXYGraph()
{
    destroying_ = true;
    BeginDestroy();
    near_vehicle_ = nullptr;
    model_.clear();
}

// --- frames ----------------------------------------------------------------------------

void TframeXYGraph::renew_work_event()
{
    select_none();
    model_.renew(static_cast<size_t>(sbFrame->GetPosition()), view_name());
}

void TframeXYGraph::choose_view()
{
    model_.choose_view(view_name());
}

void TframeXYGraph::clear()
{
    delete_frames();
    for (size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->SetVisible(false);
        if (i < static_cast<size_t>(TXYMultiGraph::MaxGraphs)) {
            XY->SetLineColor(labels_[i]->GetFont()->GetColor(), static_cast<int>(i));
            XS->SetLineColor(labels_[i]->GetFont()->GetColor(), static_cast<int>(i));
        }
    }
    fit_label_pages();
    span_ = default_span_;
    XY->SetXMin(0);
    XY->SetXMax(span_);
    XY->SetYMax(default_y_range_);
    XY->SetYMin(-default_y_range_);
    XY->Clear();
    btnZero->SetVisible(false);
    btnXS->SetVisible(false);
    set_option(btnXS, false);
    panelXSection->SetWidth(2);
    panelXSection->SetVisible(false);
    lblXGlobalMax->SetCaption(QStringLiteral("Data: <NO DATA>"));
    lblTimestamp->SetCaption(QStringLiteral("Timestamp: <NO DATA>"));
    sbFrame->SetParams(0, 0, 0);
    sbFrame->SetEnabled(false);
    set_frame_caption(QStringLiteral("Frame: 0/0"));
    cboxView->ClearItems();
}

void TframeXYGraph::delete_frames()
{
    select_none();
    model_.clear();
    XY->Clear();
    if (!destroying_ && !Destroying())
        Fire(OnFramesChanged, this);
}

void TframeXYGraph::add_event(const ORV_Event& event)
{
    if (event.acq_data.number_of_samples() == 0) {
        ShowMessage(QStringLiteral("Data contains no samples - not added"));
        return;
    }
    take_event(ORV_Event(event));
}

void TframeXYGraph::add_event(ORV_Event&& event)
{
    if (event.acq_data.number_of_samples() == 0) {
        ShowMessage(QStringLiteral("Data contains no samples - not added"));
        return;
    }
    take_event(std::move(event));
}

void TframeXYGraph::AddAcqData(const ORV_ACQ_Data& data)
{
    add_event(ORV_Event(data));
}

void TframeXYGraph::AddAcqData(ORV_ACQ_Data&& data)
{
    ORV_Event event;
    event.acq_data = std::move(data);
    add_event(std::move(event));
}

void TframeXYGraph::take_event(ORV_Event&& copy)
{
    FlagGuard quiet(no_redraw_);
    model_.add(std::move(copy));
    const int previousMax = sbFrame->GetMax();
    try {
        sbFrame->SetMax(static_cast<int>(model_.frames.size()) - 1);

        const ORV_ACQ_Data& first = model_.frames.front().first->acq_data;
        const ORV_ACQ_Data& last = model_.frames.back().first->acq_data;
        lblXGlobalMax->SetCaption(Str("Data: " + TimeText(first.timestamp(0, false)) + " .. " +
                                      TimeText(last.timestamp(last.number_of_samples() - 1, false))));

        const bool only = model_.frames.size() == 1;
        if (only) {
            select_none();
            model_.renew(0, XYGraphModel::kEventBlock);
            btnAdjUndo->SetEnabled(false);
            edited_frame_ = 0;
            build_labels();
            span_ = model_.view()->number_of_samples();
            XY->SetXMin(0);
            XY->SetXMax(span_);
            update_x_navigation(false);
            no_redraw_ = false;
            if (chkAutoY->GetChecked())
                autozoom_view(false, false, true);
            draw();
            no_redraw_ = true;
        }

        sbFrame->SetEnabled(false);
        if (btnAdjUndo->GetEnabled()) {
            commit_edits();
            btnAdjUndo->SetEnabled(false);
            edited_frame_ = sbFrame->GetPosition();
        }
        // The first frame's working copy was made just now from the same event.
        if (!only)
            renew_work_event();
        update_view_list();
        choose_view();
        build_labels();
        span_ = model_.view()->number_of_samples();
        XY->SetXMin(0);
        XY->SetXMax(span_);
        update_x_navigation(false);
    } catch (...) {
        // Nothing of a failed intake stays: the frame goes, the display shows what it
        // showed before.
        model_.drop_last();
        sbFrame->SetMax(previousMax);
        if (!model_.work() || sbFrame->GetPosition() >= static_cast<int>(model_.frames.size())) {
            renew_work_event();
            if (model_.work()) {
                update_view_list();
                choose_view();
            }
        }
        throw;
    }
    no_redraw_ = false;
    set_frame_caption(QStringLiteral("Frame: %1/%2").arg(sbFrame->GetPosition() + 1).arg(sbFrame->GetMax() + 1));
    Fire(OnFramesChanged, this);
}

void TframeXYGraph::commit_edits()
{
    if (!btnAdjUndo->GetEnabled())
        return;
    if (edited_frame_ >= 0 && model_.commit(static_cast<size_t>(edited_frame_))) {
        Fire(OnEventCommitted, this, model_.work());
        if (near_vehicle_)
            Fire(OnVehicleSelected, this, near_vehicle_);
        update_frame_label();
    }
    btnAdjUndo->SetEnabled(false);
}

void TframeXYGraph::append_event(ORV_Event& event, const ORV_Event& other)
{
    XYGraphModel::append_event(event, other);
}

void TframeXYGraph::lblFrameDblClick(TObject*)
{
    if (MessageDlg(QStringLiteral("This is an advanced feature, which will join all frames into one.\nAre you sure "
                                  "you want to proceed?"),
                   mtConfirmation, {mbOK, mbCancel}) != mrOk)
        return;
    if (model_.frames.empty())
        return;
    try {
        model_.join();
    } catch (...) {
        MessageDlg(QStringLiteral("Sorry, there's incompatible data in frames.\nCannot join frames!"), mtError, {mbOK});
        return;
    }
    select_none();
    XY->Clear();
    Fire(OnFramesChanged, this);
    sbFrame->SetParams(0, 0, 0);
    renew_work_event();
    btnAdjUndo->SetEnabled(false);
    edited_frame_ = 0;
    update_view_list();
    choose_view();
    build_labels();
    update_frame_label();
    autozoom_view(true, false, true);
    span_ = model_.view()->number_of_samples();
    update_x_navigation(false);
    Fire(OnFramesChanged, this);
}

void TframeXYGraph::set_frame_caption(const String& caption)
{
    lblFrame->SetCaption(caption);
    chkAutoX->SetLeft(std::max(kAutoXLeft, lblFrame->GetLeft() + lblFrame->GetWidth() + 6));
}

void TframeXYGraph::update_frame_label()
{
    const auto pos = static_cast<size_t>(sbFrame->GetPosition());
    const bool edited = pos < model_.frames.size() && model_.frames[pos].second;
    set_frame_caption(QStringLiteral("Frame: %1%2/%3")
                          .arg(edited ? QStringLiteral("*") : QString())
                          .arg(sbFrame->GetPosition() + 1)
                          .arg(sbFrame->GetMax() + 1));
}

ORV_Event* TframeXYGraph::current_event()
{
    if (!model_.view() || !model_.work() || model_.frames.empty())
        ORV_THROW(std::out_of_range, "TframeXYGraph::current_event()");
    return model_.work();
}

namespace {

// A sample index from an x value of the graph; a negative value wraps to a very large
// index, which no block holds.
size_t SampleIndex(double x)
{
    return static_cast<size_t>(static_cast<int64_t>(std::trunc(x)));
}

} // namespace

ORV_Event TframeXYGraph::current_view()
{
    if (!model_.view() || !model_.work() || model_.frames.empty())
        ORV_THROW(std::out_of_range, "TframeXYGraph::current_view()");
    return ORV_Event(model_.work()->acq_data.slice(SampleIndex(XY->GetXMin()), SampleIndex(XY->GetXMax() - 1)));
}

std::string TframeXYGraph::view_name() const
{
    return StdStr(cboxView->GetText());
}

std::vector<std::string> TframeXYGraph::view_lines()
{
    std::vector<std::string> lines;
    if (!model_.view())
        return lines;
    std::vector<std::string> rows = model_.view()->text_table(0, true, false, false, true, false, 1);
    std::string header = "t";
    for (const TGraphicCheckBox* label : labels_) {
        if (!label->GetVisible())
            continue;
        // "A01: w01 left" gives "A01:w01"; a channel without a name an empty cell.
        const ParseLine tokens(StdStr(label->GetCaption()), ": ", 0, true);
        header += "\t";
        if (tokens.size() >= 2)
            header += tokens.tokens()[0] + ":" + tokens.tokens()[1];
    }
    lines.reserve(rows.size() + 1);
    lines.push_back(std::move(header));
    std::move(rows.begin(), rows.end(), std::back_inserter(lines));
    return lines;
}

std::vector<ORV_Event*> TframeXYGraph::events()
{
    std::vector<ORV_Event*> list;
    for (auto& f : model_.frames)
        list.push_back(f.first.get());
    return list;
}

// --- labels -----------------------------------------------------------------------------

void TframeXYGraph::build_labels()
{
    if (!model_.view())
        return;
    const size_t nA = model_.view()->number_of_analogue_channels();
    const size_t wanted = nA + model_.view()->number_of_digital_channels();
    while (labels_.size() < wanted) {
        const int n = static_cast<int>(labels_.size());
        auto* label = new TGraphicCheckBox(label_page(labels_.size() / kLabelsPerPage));
        label->SetName(QStringLiteral("cb%1").arg(n));
        label->SetBounds(0, kLabelPitch * static_cast<int>(labels_.size() % kLabelsPerPage), kLabelWidth, kLabelHeight);
        label->SetCaption(label->GetName());
        label->SetChecked(true);
        TFont* font = label->GetFont();
        font->SetColor(label_colours_[static_cast<size_t>(n) % label_colours_.size()]);
        font->SetHeight(-11);
        font->SetName(QStringLiteral("MS Sans Serif"));
        font->SetStyle({});
        label->SetShowHint(true);
        label->OnClick = [this](TObject* s) { CheckBox1Click(s); };
        label->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            CheckBox1MouseUp(s, b, sh, x, y);
        };
        label->OnMouseEnter = [this](TObject* s) { CheckBox1MouseEnter(s); };
        label->OnMouseLeave = [this](TObject* s) { CheckBox1MouseLeave(s); };
        labels_.push_back(label);
        // The graphs hold MaxGraphs traces: a label past them has no trace.
        if (n < TXYMultiGraph::MaxGraphs) {
            XY->SetNGraphs(n + 1);
            XS->SetNGraphs(n + 1);
            XY->SetLineColor(font->GetColor(), n);
            XS->SetLineColor(font->GetColor(), n);
        }
    }
    auto& states = visibility_[cboxView->GetItemIndex()];
    for (size_t i = 0; i < labels_.size(); ++i) {
        TGraphicCheckBox* label = labels_[i];
        const TNotifyEvent click = std::move(label->OnClick);
        label->OnClick = nullptr;
        const auto entry = states.find(label);
        if (entry != states.end()) {
            label->SetChecked(entry->second);
        } else {
            label->SetChecked(true);
            states[label] = true;
        }
        if (i < nA) {
            label->SetEmpty(model_.view()->a(i).empty());
            label->SetHasIntervals(model_.view()->a(i).intervals().size() != 0);
        }
        label->OnClick = click;
    }
    fit_label_pages();
}

QWidget* TframeXYGraph::label_page(size_t index)
{
    while (label_pages_.size() <= index) {
        // A plain widget: it paints nothing, and the mouse events it gets go on to the
        // strip, as they do between the labels. A new page stays hidden until its labels
        // are made: a label made in a page on the screen posts its page a layout request,
        // and Qt looks for an earlier one through all events posted before it.
        auto* page = new QWidget(ScrollBox1);
        page->setMouseTracking(true);
        page->hide();
        const auto first = static_cast<int>(label_pages_.size() * kLabelsPerPage);
        page->setGeometry(0, kLabelPitch * first - ScrollBox1->GetVertPosition(), kLabelWidth, kLabelHeight);
        label_pages_.push_back(page);
    }
    return label_pages_[index];
}

void TframeXYGraph::fit_label_pages()
{
    for (size_t p = 0; p < label_pages_.size(); ++p) {
        int bottom = 0;
        for (size_t i = p * kLabelsPerPage; i < std::min((p + 1) * kLabelsPerPage, labels_.size()); ++i)
            if (labels_[i]->GetVisible())
                bottom = std::max(bottom, labels_[i]->GetTop() + labels_[i]->GetHeight());
        QWidget* page = label_pages_[p];
        if (bottom > 0)
            page->resize(page->width(), bottom);
        page->setVisible(bottom > 0);
    }
}

int TframeXYGraph::trace_of(const TGraphicCheckBox* label) const
{
    const auto found = std::find(labels_.begin(), labels_.end(), label);
    return found == labels_.end() ? -1 : static_cast<int>(found - labels_.begin());
}

bool TframeXYGraph::checked_in_view(int view, const TGraphicCheckBox* label) const
{
    const auto states = visibility_.find(view);
    if (states == visibility_.end())
        return false;
    const auto state = states->second.find(const_cast<TGraphicCheckBox*>(label));
    return state != states->second.end() && state->second;
}

void TframeXYGraph::set_vehicle_classes(std::unique_ptr<ORV_Vehicle_Classes> classes)
{
    vehicle_classes_ = std::move(classes);
}

bool TframeXYGraph::apply_channel_selection()
{
    return apply_channel_selection_dialog(*this);
}

void TframeXYGraph::CheckBox1Click(TObject* Sender)
{
    auto* label = dynamic_cast<TGraphicCheckBox*>(Sender);
    if (!model_.view() || applying_selection_ || !label)
        return;
    visibility_[cboxView->GetItemIndex()][label] = label->GetChecked();
    if (label->GetEmpty())
        return;
    // A toggle by hand: the view's selection dialog offers all channels next time.
    if (const auto d = channel_selections_.find(StdStr(cboxView->GetText())); d != channel_selections_.end() && d->second)
        d->second->select_all();
    draw();
}

void TframeXYGraph::CheckBox1MouseEnter(TObject* Sender)
{
    emphasise(Sender, true);
}

void TframeXYGraph::CheckBox1MouseLeave(TObject* Sender)
{
    emphasise(Sender, false);
}

void TframeXYGraph::emphasise(TObject* Sender, bool on)
{
    auto* label = dynamic_cast<TGraphicCheckBox*>(Sender);
    if (!model_.view() || !model_.work() || !options_.emphasis || !label)
        return;
    label->SetEmphasised(on);
    if (const int trace = trace_of(label); trace < TXYMultiGraph::MaxGraphs)
        XY->SetLineWidth(on ? 5 : 1, trace);
    draw();
}

void TframeXYGraph::CheckBox1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int, int)
{
    if (auto* label = dynamic_cast<TGraphicCheckBox*>(Sender); label && label->GetEmpty())
        return;
    if (Button != mbRight)
        return;
    const bool alt = Shift.Contains(ssAlt);
    const bool ctrl = Shift.Contains(ssCtrl);
    if (!alt && !ctrl)
        check_all_or_none();
    else if (ctrl && !alt) {
        if (ShowChannelSelection)
            ShowChannelSelection(*this);
    } else if (alt && !ctrl) {
        if (ShowFFTWindow && model_.view())
            ShowFFTWindow(checked_analogue_sum(), model_.view()->sampling_rate());
    }
}

void TframeXYGraph::check_all_or_none()
{
    FlagGuard applying(applying_selection_);
    auto& states = visibility_[cboxView->GetItemIndex()];
    bool changed = false;
    for (TGraphicCheckBox* label : labels_)
        if (!label->GetEmpty() && label->GetVisible() && !label->GetChecked()) {
            label->SetChecked(true);
            states[label] = true;
            changed = true;
        }
    if (!changed)
        for (TGraphicCheckBox* label : labels_)
            if (!label->GetEmpty()) {
                label->SetChecked(false);
                states[label] = false;
            }
    draw();
}

std::vector<float> TframeXYGraph::checked_analogue_sum() const
{
    std::vector<float> sum;
    bool first = true;
    if (!model_.view())
        return sum;
    for (size_t c = 0; c < labels_.size(); ++c) {
        const TGraphicCheckBox* label = labels_[c];
        if (!label->GetVisible() || label->GetEmpty() || !label->GetChecked() || label->GetCaption().startsWith(u'D'))
            continue;
        if (c >= model_.view()->number_of_analogue_channels())
            continue;
        const std::vector<float> v = model_.view()->a(c).v(options_.zero);
        if (first) {
            sum = v;
            first = false;
        } else {
            sum.resize(std::min(sum.size(), v.size()));
            for (size_t k = 0; k < sum.size(); ++k)
                sum[k] += v[k];
        }
    }
    return sum;
}

// --- navigation and views ---------------------------------------------------------------

void TframeXYGraph::sbFrameChange(TObject* Sender)
{
    if (!model_.view() || !model_.work())
        return;
    if (Sender != chkAutoX) {
        if (btnAdjUndo->GetEnabled())
            commit_edits();
        renew_work_event();
        update_view_list();
        btnAdjUndo->SetEnabled(false);
        edited_frame_ = sbFrame->GetPosition();
        choose_view();
        build_labels();
    }
    update_frame_label();
    if (chkAutoY->GetChecked())
        autozoom_view(false, false, true);
    span_ = model_.view()->number_of_samples();
    unsigned position = kNoPosition;
    if (chkAutoX->GetChecked()) {
        auto& named = model_.work()->diagnostics;
        auto block = named.find("il");
        if (cboxView->GetText() == QStringLiteral("weigh") || block == named.end()) {
            if (auto weigh = named.find("weigh"); weigh != named.end())
                block = weigh;
        }
        if (block != named.end() && block->second.number_of_digital_channels() > 0 &&
            block->second.d(0).name() == "on" && block->second.d(0).intervals().size() > 0) {
            const Intervals<float>& on = block->second.d(0).intervals();
            const float l = on[0].l();
            const float r = on[on.size() - 1].r();
            const float lo = std::max(l - 51.0f, 0.0f);
            const float hi = std::min(r + 51.0f, static_cast<float>(block->second.number_of_samples()));
            span_ = static_cast<unsigned>(hi - lo);
            position = static_cast<unsigned>(lo);
        }
    }
    update_x_navigation(false, position);
    // The view's selection is matched against the captions the drawing above gave the
    // labels. When it changes a check state, that picture no longer shows the checked
    // channels, so the y range and the picture are made again from the new states.
    if (apply_channel_selection()) {
        if (chkAutoY->GetChecked())
            autozoom_view(false, false, true);
        draw();
    }
}

void TframeXYGraph::cboxViewChange(TObject* Sender)
{
    if (updating_views_ || !model_.work())
        return;
    choose_view();
    if (Convert::regex_match(StdStr(cboxView->GetText()), "^weigh")) {
        const bool locked = edit_locked_;
        const bool first = first_axle_editable_;
        set_axle_mode(locked, first);
    } else {
        if (options_.axle_mode)
            btnAxleModeClick(Sender);
        btnAxleMode->SetVisible(false);
        btnAdjUndo->SetVisible(false);
        chkBw->SetVisible(false);
    }
    if (chkAutoY->GetChecked())
        autozoom_view(false, false, true);
    build_labels();
    draw();
}

void TframeXYGraph::update_view_list()
{
    if (!model_.view() || !model_.work())
        return;
    FlagGuard updating(updating_views_);
    const String remembered = cboxView->GetText();
    cboxView->ClearItems();
    cboxView->AddItem(QStringLiteral("acqdata"));
    for (const auto& [name, block] : model_.work()->diagnostics)
        cboxView->AddItem(Str(name));
    cboxView->SetItemIndex(0);
    const int found = static_cast<int>(cboxView->GetItems().indexOf(remembered));
    if (found >= 0)
        cboxView->SetItemIndex(found);
    cboxView->SetEnabled(cboxView->GetCount() > 1);
}

void TframeXYGraph::update_x_navigation(bool reset_span, unsigned position)
{
    if (!model_.view())
        return;
    if (reset_span)
        span_ = default_span_;
    sbFrame->SetEnabled(sbFrame->GetMax() != 0);
    const unsigned n = model_.view()->number_of_samples();
    if (n < span_) {
        sbX->SetEnabled(false);
        return;
    }
    {
        FlagGuard updating(updating_x_);
        const int max = static_cast<int>(n - span_);
        int pos = max;
        if (position != kNoPosition && static_cast<int>(position) < max)
            pos = static_cast<int>(position);
        sbX->SetParams(pos, 0, max);
        sbX->SetSmallChange(static_cast<int>(std::max(span_ / 4, 1u)));
        sbX->SetLargeChange(static_cast<int>(span_));
        sbX->SetEnabled(true);
    }
    if (!no_redraw_)
        draw();
}

void TframeXYGraph::sbXChange(TObject*)
{
    if (!model_.view() || updating_x_)
        return;
    draw();
}

void TframeXYGraph::FrameResize(TObject*)
{
    if (model_.view())
        draw();
}

void TframeXYGraph::chkOffsetsClick(TObject*)
{
    if (!model_.view())
        return;
    toggle_option(btnZero);
    if (chkAutoY->GetChecked())
        autozoom_view(false, true, false);
    else
        draw();
}

void TframeXYGraph::sbFrameKeyUp(TObject*, int& Key, TShiftState)
{
    if (Key != VK_DELETE)
        return;
    if (MessageDlg(QStringLiteral("Delete all data from Signals"), mtConfirmation, {mbOK, mbCancel}) == mrOk)
        clear();
}

void TframeXYGraph::set_option(TSpeedButton* button, bool on)
{
    option_of(button) = on;
    button->GetFont()->SetColor(on ? clRed : clWindowText);
}

bool& TframeXYGraph::option_of(TSpeedButton* button)
{
    if (button == btnZero)
        return options_.zero;
    if (button == btnVeh)
        return options_.veh;
    if (button == btnInfo)
        return options_.info;
    if (button == btnXS)
        return options_.cross;
    if (button == btnEmph)
        return options_.emphasis;
    return options_.axle_mode;
}

void TframeXYGraph::toggle_option(TSpeedButton* button)
{
    set_option(button, !option_of(button));
}

void TframeXYGraph::btnInfoClick(TObject*)
{
    toggle_option(btnInfo);
    lblInfo->SetHeight(options_.info ? 18 : 0);
    draw();
}

void TframeXYGraph::btnVehClick(TObject*)
{
    toggle_option(btnVeh);
    lblVeh->SetHeight(options_.veh ? 18 : 0);
    draw();
}

void TframeXYGraph::btnEmphClick(TObject*)
{
    toggle_option(btnEmph);
    draw();
}

void TframeXYGraph::scrollDigitalTopChange(TObject*)
{
    if (scrollDigitalTop->GetPosition() > scrollDigitalBottom->GetPosition())
        scrollDigitalBottom->SetPosition(scrollDigitalTop->GetPosition());
    draw();
}

void TframeXYGraph::scrollDigitalBottomChange(TObject*)
{
    if (scrollDigitalBottom->GetPosition() < scrollDigitalTop->GetPosition())
        scrollDigitalTop->SetPosition(scrollDigitalBottom->GetPosition());
    draw();
}

void TframeXYGraph::chkXSectionClick(TObject*)
{
    if (!model_.view())
        return;
    toggle_option(btnXS);
    const bool on = options_.cross;
    panelXSection->SetWidth(on ? 100 : 2);
    panelXSection->SetVisible(on);
    draw();
}

void TframeXYGraph::reset_cross_section_axes()
{
    XS->SetXMax(XY->GetYMin());
    XS->SetXMin(XY->GetYMax());
    XS->SetYMax(-0.5);
    XS->SetYMin(15.5);
    XS->Clear();
}

void TframeXYGraph::XSClick(TObject*)
{
    std::string text;
    for (const auto& [index, range] : cross_section_) {
        if (!text.empty())
            text += ";";
        text += Convert::unsigned2str(index, 0) + ";" + Convert::float2str_g(range.first - range.second, 6);
    }
    Clipboard()->SetAsText(Str(text));
}

void TframeXYGraph::btnStoredClick(TObject*)
{
    btnStored->GetFont()->SetColor(clGreen);
    btnStored->GetFont()->SetStyle({fsBold});
    btnLive->GetFont()->SetColor(clWindowText);
    btnLive->GetFont()->SetStyle({});
    lblGraphWidth->SetHint(QStringLiteral(
        "Width of data in view|Click: Left..zoom to on-bridge portion in 'weigh' or 'il', Right..full signal"));
    XY->SetHint(QStringLiteral("|Click: Left..measure, Right..set range"));
    update_x_navigation(true);
    sbFrame->SetEnabled(true);
    chkAutoX->SetVisible(true);
    chkAutoY->SetVisible(true);
    draw();
}

void TframeXYGraph::XYDblClick(TObject*) {}

void TframeXYGraph::XSDblClick(TObject*) {}

void TframeXYGraph::set_info_text(const std::string& text)
{
    if (!options_.info)
        return;
    std::string shown;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            if (!shown.empty())
                shown += " ";
            shown.append(text, start, end - start);
        }
        start = end + 1;
    }
    lblInfo->SetCaption(Str(shown));
}

void TframeXYGraph::chkBwClick(TObject*)
{
    if (!chkBw->GetChecked())
        ShowMessage(QStringLiteral("If the weight of any of the axles in a vehicle is negative,\nnone of the axles will "
                                   "be visible."));
    draw();
}

void TframeXYGraph::btnAxleModeClick(TObject* Sender)
{
    toggle_option(btnAxleMode);
    actAdj->SetState(options_.axle_mode ? asNormal : asSuspended);
    if (Sender == btnAxleMode)
        draw();
}

void TframeXYGraph::set_axle_mode(const bool& locked, const bool& first_axle)
{
    edit_locked_ = locked;
    first_axle_editable_ = first_axle;
    if (btnAxleMode->GetVisible())
        return;
    int found = -1;
    for (int i = 0; i < cboxView->GetCount() && found < 0; ++i)
        if (Convert::regex_match(StdStr(cboxView->GetItem(i)), "^weigh"))
            found = i;
    if (found < 0)
        return;
    cboxView->SetItemIndex(found);
    const bool bars = vehicle_classes_ && vehicle_classes_->group_max_distance() != 0 ? true : locked;
    btnAxleMode->SetVisible(bars);
    btnAdjUndo->SetVisible(bars && !locked);
    chkBw->SetVisible(bars);
    if (!options_.axle_mode)
        btnAxleModeClick(this);
    if (!chkAutoX->GetChecked())
        chkAutoX->SetChecked(true);
    cboxViewChange(this);
}

// --- drawing and range --------------------------------------------------------------------

void TframeXYGraph::draw()
{
    if (!model_.view() || !model_.work() || model_.view()->timestamps().empty() || no_redraw_)
        return;
    // Every drawing ends a gesture and its overlay.
    take_markers();
    measuring_ = false;
    try {
        const size_t nA = model_.view()->number_of_analogue_channels();
        const size_t nD = model_.view()->number_of_digital_channels();
        bool offsets = false;
        for (size_t i = 0; i < nA; ++i)
            offsets = offsets || model_.view()->a(i).has_offsets() || model_.view()->a(i).empty();
        btnZero->SetVisible(offsets);
        btnXS->SetVisible(true);
        panelDigitalSliders->SetVisible(nD > 0);

        const unsigned n = model_.view()->number_of_samples();
        unsigned x0 = 0, xe = n;
        if (!sbX->GetEnabled()) {
            XY->SetXMax(span_);
            XY->SetXMin(0);
        } else {
            x0 = static_cast<unsigned>(sbX->GetPosition());
            xe = x0 + span_;
            XY->SetXMin(0);
            XY->SetXMax(xe);
            XY->SetXMin(x0);
        }

        const bool sections = options_.cross && nA > 0;
        // A reduced pass paints the whole picture anew when it ends; clearing it first
        // would only fill it twice.
        if (XY->GetReductionType() != rtSimple)
            XY->Clear();
        XY->BeginUpdate(0, 0);
        auto closePass = qScopeGuard([this] { XY->EndUpdate(); });
        auto closeSections = qScopeGuard([this] { XS->EndUpdate(); });
        if (sections) {
            XS->SetYMax(-0.5);
            XS->SetYMin(static_cast<double>(nA - 1) + 0.5);
            XS->Clear();
            XS->BeginUpdate(0, 0);
            cross_section_.clear();
        } else {
            closeSections.dismiss();
        }
        // Marked points per trace: ordered by position, then value, duplicates dropped.
        std::map<unsigned, std::set<std::pair<float, float>>> points;
        // Every label shows its channel; the graphs hold traces for the first of them.
        const auto fitPages = qScopeGuard([this] { fit_label_pages(); });
        for (int i = 0; static_cast<size_t>(i) < labels_.size(); ++i) {
            TGraphicCheckBox* label = labels_[static_cast<size_t>(i)];
            const auto u = static_cast<size_t>(i);
            if (u < nA) {
                const ORV_ACQ_Analogue_Data& c = model_.view()->a(u);
                label->SetCaption(Str(std::string("A").append(Convert::unsigned2str(static_cast<unsigned>(i + 1), 2)).append(": ").append(c.name())));
                label->SetHint(Str(c.description().empty() ? c.name() : c.description()) + QLatin1String(kLabelHint));
                label->SetVisible(true);
                label->SetEmpty(c.empty());
                label->SetHasIntervals(c.intervals().size() != 0);
            } else if (u < nA + nD) {
                const ORV_ACQ_Digital_Data& d = model_.view()->d(u - nA);
                std::string shown = d.name();
                std::vector<std::string> groups;
                if (Convert::regex_groups(shown, "axle(.)(.)", groups) && !groups.empty())
                    shown = "axle" + groups[0];
                label->SetCaption(Str(std::string("D").append(Convert::unsigned2str(static_cast<unsigned>(i + 1), 2)).append(": ").append(shown)));
                label->SetHint(Str(d.description().empty() ? d.name() : d.description()) +
                               QLatin1String(kDigitalLabelHint));
                label->SetVisible(true);
                label->SetEmpty(false);
                label->SetHasIntervals(false);
            } else {
                label->SetCaption(QString());
                label->SetVisible(false);
            }
            if (!label->GetChecked() || label->GetEmpty() || u >= nA + nD || i >= XY->GetNGraphs())
                continue;
            if (u < nA) {
                const ORV_ACQ_Analogue_Data& c = model_.view()->a(u);
                // One offset, taken at the first sample in view, serves the whole trace.
                const float off = options_.zero && c.has_offsets() ? c.offset(x0) : 0.0f;
                const std::span<const float> samples = c.samples();
                const unsigned end = std::min<size_t>(xe, samples.size());
                if (x0 < end) {
                    XY->MoveTo(x0, samples[x0] - off, i);
                    XY->LinesTo(x0 + 1.0, samples.subspan(x0 + 1, end - x0 - 1), off, i);
                }
                if (!c.points().empty())
                    points[static_cast<unsigned>(i)].insert(c.points().begin(), c.points().end());
                if (sections)
                    draw_cross_section(i, c, x0, xe, off);
            } else {
                const ORV_ACQ_Digital_Data& d = model_.view()->d(u - nA);
                const float ymin = static_cast<float>(XY->GetYMin());
                const float ymax = static_cast<float>(XY->GetYMax());
                const float bottom =
                    ymin + (ymax - ymin) * 0.01f * static_cast<float>(100 - scrollDigitalBottom->GetPosition());
                const float top = ymin + (ymax - ymin) * 0.01f * static_cast<float>(100 - scrollDigitalTop->GetPosition());
                XY->MoveTo(x0, bottom, i);
                const Intervals<float>& on = d.intervals();
                for (size_t k = 0; k < on.size(); ++k) {
                    XY->LineTo(on[k].l(), bottom, i);
                    XY->LineTo(on[k].l(), top, i);
                    XY->LineTo(on[k].r(), top, i);
                    XY->LineTo(on[k].r(), bottom, i);
                }
                XY->MoveTo(xe, bottom, i);
            }
        }
        closePass.dismiss();
        XY->EndUpdate();
        if (sections) {
            closeSections.dismiss();
            XS->EndUpdate();
        }
        draw_marked_points(points);
        panelX->SetHint(Str(std::string("|").append(model_.work()->acq_data.temp_and_volt().text("C"))));
        if (options_.axle_mode)
            draw_axle_bars();
        Fire(OnDrawn, this);
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Sorry, something went wrong while drawing graph.\nFirst try to reset the x-range "
                                   "by right-clicking on the width label.\nIf that doesn't work, complain to program "
                                   "author..."));
    }
}

void TframeXYGraph::draw_cross_section(int trace, const ORV_ACQ_Analogue_Data& c, unsigned x0, unsigned xe, float off)
{
    ORV_ACQ_Analogue_Data s = c.slice(x0, xe - 1);
    const float max = s.max(false);
    const float min = s.min(false);
    const double row = trace;
    XS->GetGraphic()->GetCanvas()->GetPen()->SetColor(labels_[static_cast<size_t>(trace)]->GetColor());
    XS->MoveTo(max - off, row - 0.25, trace);
    XS->LineTo(max - off, row + 0.25, trace);
    XS->MoveTo(min - off, row - 0.25, trace);
    XS->LineTo(min - off, row + 0.25, trace);
    XS->MoveTo(max - off, row, trace);
    XS->LineTo(min - off, row, trace);
    cross_section_[static_cast<unsigned>(trace)] = {max, min};
}

void TframeXYGraph::draw_marked_points(const std::map<unsigned, std::set<std::pair<float, float>>>& points)
{
    TCanvas* canvas = XY->GetGraphic()->GetCanvas();
    const auto circles = [&](float x, float y, bool doubled) {
        const int px = XY->XToPixel(x);
        const int py = XY->YToPixel(y);
        if (doubled)
            canvas->Ellipse(px - 4, py - 4, px + 4, py + 4);
        canvas->Ellipse(px - 3, py - 3, px + 3, py + 3);
    };
    for (const auto& [trace, set] : points) {
        float best = -std::numeric_limits<float>::infinity();
        float bx = 0;
        for (const auto& [x, y] : set) {
            circles(x, y, -1e-99 < y && y < 1e-99);
            if (y > best) {
                best = y;
                bx = x;
            }
        }
        if (best > -1e99)
            circles(bx, best, true);
    }
}

void TframeXYGraph::draw_axle_bars()
{
    TCanvas* canvas = XY->GetGraphic()->GetCanvas();
    const bool bare = chkBw->GetChecked();
    const auto weight = [bare](const ORV_Axle& axle) { return bare ? axle.bw : axle.cw; };
    float maxw = kLowestFloat;
    for (const ORV_Vehicle& vehicle : model_.work()->weighed_vehicles)
        for (const ORV_Axle& axle : vehicle.axles)
            maxw = std::max(maxw, weight(axle));
    if (maxw > 0) {
        const double ymax = XY->GetYMax();
        // A lane's colours for normal and over-limit bars are the same, so whether a
        // vehicle or an axle is over its limit does not change the picture.
        for (const ORV_Vehicle& vehicle : model_.work()->weighed_vehicles) {
            canvas->GetBrush()->SetColor(lane_colours_[vehicle.lane % 4]);
            for (const ORV_Axle& axle : vehicle.axles) {
                const int x = XY->XToPixel(axle.t());
                canvas->Rectangle(x - 3, XY->YToPixel(weight(axle) / maxw * ymax * 0.5), x + 3, XY->YToPixel(0));
            }
        }
    }
    canvas->GetBrush()->SetColor(clWhite);
}

void TframeXYGraph::draw_cross_section_line(const float& sample)
{
    if (!model_.view() || sample < 0 || !(sample < static_cast<float>(model_.view()->number_of_samples())))
        return;
    TCanvas* canvas = XS->GetGraphic()->GetCanvas();
    TPen* pen = canvas->GetPen();
    const TPenMode mode = pen->GetMode();
    const TColor colour = pen->GetColor();
    pen->SetMode(pmXor);
    pen->SetColor(clWhite);
    XS->BeginUpdate(0, 0);
    auto restore = qScopeGuard([&] {
        XS->EndUpdate();
        pen->SetMode(mode);
        pen->SetColor(colour);
    });
    const size_t nA = model_.view()->number_of_analogue_channels();
    const auto k = static_cast<unsigned>(sample);
    const auto first = static_cast<unsigned>(static_cast<int64_t>(std::trunc(XY->GetXMin())));
    bool started = false;
    for (int i = 0; i < XY->GetNGraphs() && static_cast<size_t>(i) < std::min(nA, labels_.size()); ++i) {
        const TGraphicCheckBox* label = labels_[static_cast<size_t>(i)];
        if (!label->GetChecked() || label->GetEmpty())
            continue;
        const ORV_ACQ_Analogue_Data& c = model_.view()->a(static_cast<size_t>(i));
        if (k >= c.number_of_samples())
            continue;
        const float off = options_.zero && c.has_offsets() ? c.offset(first) : 0.0f;
        const int px = XS->XToPixel(c[k] - off);
        const int py = XS->YToPixel(i);
        if (!started)
            canvas->MoveTo(px, py);
        else
            canvas->LineTo(px, py);
        started = true;
    }
}

void TframeXYGraph::autozoom_view(const bool& all_frames, const bool& in_view, const bool& no_redraw_after)
{
    if (!model_.view())
        return;
    float hi = kLowestFloat;
    float lo = kHighestFloat;
    const bool minus_offset = options_.zero;
    const auto take = [&](ORV_ACQ_Data& data) {
        for (size_t i = 0; i < data.number_of_analogue_channels() && i < labels_.size(); ++i) {
            if (!labels_[i]->GetChecked() || labels_[i]->GetEmpty() || data.a(i).empty())
                continue;
            hi = std::max(hi, data.a(i).max(minus_offset));
            lo = std::min(lo, data.a(i).min(minus_offset));
        }
    };
    if (!all_frames) {
        if (!in_view) {
            take(*model_.view());
        } else {
            std::unique_ptr<ORV_ACQ_Data> slice;
            try {
                const double xmin = std::trunc(XY->GetXMin());
                const auto first = static_cast<size_t>(std::max(xmin, 0.0));
                size_t last = static_cast<size_t>(static_cast<unsigned>(static_cast<int64_t>(XY->GetXMax() - 1)));
                if (last > model_.view()->number_of_samples() - 1)
                    last = model_.view()->number_of_samples() - 1;
                slice = std::make_unique<ORV_ACQ_Data>(model_.view()->slice(first, last));
            } catch (...) {
                MessageDlg(QStringLiteral("Sorry, cannot find in-view range"), mtError, {mbOK});
                return;
            }
            take(*slice);
        }
    } else {
        const int index = cboxView->GetItemIndex();
        const std::string name = StdStr(cboxView->GetText());
        for (auto& frame : model_.frames) {
            if (index <= 0) {
                take(frame.first->acq_data);
            } else if (auto it = frame.first->diagnostics.find(name); it != frame.first->diagnostics.end()) {
                take(it->second);
            }
        }
    }
    if (hi == kLowestFloat || lo == kHighestFloat)
        return;
    const float d = hi - lo;
    hi = hi + 0.05f * d;
    lo = lo - 0.05f * d;
    XY->SetYMax(hi);
    XY->SetYMin(lo);
    if (!no_redraw_after)
        draw();
}
