// The viewer's signal graph: every event handed over becomes a frame; one frame is
// shown at a time through a working copy of its event, in one of its views (the
// event's own block or one of its named blocks). Channel labels on the left choose
// the traces drawn.
#pragma once

#include "components/uvaluestatictext.h"
#include "components/uxymultigraph.h"
#include "frames/graphiccheckbox.h"
#include "orv/orv_event.h"
#include "vcl/actnlist.h"
#include "vcl/buttons.h"
#include "vcl/checkctrls.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <set>
#include <utility>
#include <vector>

class ORV_Vehicle_Classes;
class ORV_Vehicle;
class TfrmXYGraphChannelSelection;

// "none" for update_x_navigation's position.
inline constexpr unsigned kNoPosition = 2147483647u;

class TframeXYGraph : public vcl::TFrame {
public:
    explicit TframeXYGraph(QWidget* AOwner);
    ~TframeXYGraph() override;

    // --- components --------------------------------------------------------------
    vcl::TPanel* panelY;
    vcl::TPanel* panelYMax;
    vcl::TComboBox* cboxView;
    vcl::TCheckBox* chkAutoY;
    TValueStaticText* lblYMax;
    TValueStaticText* lblX;
    TValueStaticText* lblY;
    vcl::TScrollBox* ScrollBox1;
    vcl::TPanel* panelYMin;
    vcl::TSpeedButton* btnZero;
    vcl::TSpeedButton* btnXS;
    vcl::TSpeedButton* btmMPf;
    TValueStaticText* lblYMin;
    vcl::TPanel* panelGraphArea;
    vcl::TStaticText* lblVeh;
    vcl::TStaticText* lblInfo;
    vcl::TPanel* panelGraphs;
    vcl::TPanel* panelXSection;
    TXYMultiGraph* XS;
    TXYMultiGraph* XY;
    vcl::TPanel* panelDigitalSliders;
    vcl::TScrollBar* scrollDigitalTop;
    vcl::TScrollBar* scrollDigitalBottom;
    vcl::TPanel* panelX;
    vcl::TSpeedButton* btnVeh;
    vcl::TSpeedButton* btnInfo;
    vcl::TSpeedButton* btnEmph;
    vcl::TSpeedButton* btnStored;
    vcl::TSpeedButton* btnLive;
    vcl::TSpeedButton* btnAxleMode;
    vcl::TSpeedButton* btnAdjUndo;
    vcl::TCheckBox* chkBw;
    vcl::TScrollBar* sbFrame;
    vcl::TStaticText* lblFrame;
    vcl::TScrollBar* sbX;
    vcl::TCheckBox* chkAutoX;
    vcl::TStaticText* lblGraphWidth;
    TValueStaticText* lblTimestamp;
    TValueStaticText* lblXGlobalMax;
    TValueStaticText* lblXMax;
    vcl::TActionList* actAdj;

    // --- data ------------------------------------------------------------------------
    // The frames in arrival order: the frame's own event and its edited flag.
    std::vector<std::pair<std::unique_ptr<ORV_Event>, bool>> frames;
    // Working copy of the displayed frame's event; null without data.
    std::unique_ptr<ORV_Event> work_event;
    // The block shown, inside work_event; null without data.
    ORV_ACQ_Data* view = nullptr;
    std::vector<TGraphicCheckBox*> labels;
    // Check state per view index and label.
    std::map<int, std::map<TGraphicCheckBox*, bool>> visibility;
    const std::vector<vcl::TColor> label_colours{vcl::clBlue,   vcl::clGreen, vcl::clRed,  vcl::clFuchsia,
                                                 vcl::clPurple, vcl::clTeal,  vcl::clOlive};
    const std::vector<vcl::TColor> lane_colours{vcl::clRed, vcl::clYellow, vcl::clLime, vcl::clAqua};
    const unsigned default_span = 5120;
    const float default_y_range = 10.24f;
    unsigned span = 5120;
    bool no_redraw = false;
    bool updating_views = false;
    bool updating_x = false;
    bool applying_selection = false;
    // The channel selection dialogs, one per view name (owned as components).
    std::map<std::string, TfrmXYGraphChannelSelection*> channel_selections;
    std::map<unsigned, std::pair<float, float>> cross_section;
    // Classification table for drawing and axle editing; the host may set it (owned).
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes;
    // The vehicle selected in the working copy; reset whenever the working copy goes.
    ORV_Vehicle* selected_vehicle = nullptr;
    // Axle mode flags (stored by set_axle_mode).
    bool edit_locked = true;
    bool first_axle_editable = false;

    // --- notifications (the viewer assigns none) -------------------------------------
    vcl::TNotifyEvent OnDrawn;
    vcl::TNotifyEvent OnFramesChanged;
    std::function<void(vcl::TObject* Sender, ORV_Vehicle*)> OnVehicleSelected;
    std::function<void(vcl::TObject* Sender, ORV_Event*, const bool&)> OnVehiclesChanged;
    std::function<void(vcl::TObject* Sender, ORV_Event*)> OnWeightsChanged;
    std::function<void(vcl::TObject* Sender, ORV_Event*)> OnEventCommitted;
    std::function<void(vcl::TObject* Sender, const std::string& origin, const std::string& reason)> OnRefused;

    // The channel selection dialog and the FFT window: by default they show the
    // frame's channel selection dialog and a new FFT and filter window; a host may
    // replace them (null: the commands do nothing). The FFT hook gets the summed
    // signal and the sampling rate.
    std::function<void(TframeXYGraph& frame)> ShowChannelSelection;
    std::function<void(const std::vector<float>& signal, unsigned rate)> ShowFFTWindow;

    // --- operations --------------------------------------------------------------
    // Removes all frames and resets the display.
    void clear();
    // Takes a copy of the event as a new frame; the displayed frame stays.
    void add_event(const ORV_Event& event);
    // As add_event, taking the event over.
    void add_event(ORV_Event&& event);
    // Wraps a block in an event and takes it as a new frame.
    void AddAcqData(const ORV_ACQ_Data& data);
    void AddAcqData(ORV_ACQ_Data&& data);
    void delete_frames();
    // Writes the working copy back into its frame when it holds edits.
    void commit_edits();
    // Appends the block and vehicle lists of `other` to `event`.
    static void append_event(ORV_Event& event, const ORV_Event& other);
    // Joins all frames into one (after a confirmation).
    void lblFrameDblClick(vcl::TObject* Sender);

    // Channel labels.
    void build_labels();
    void apply_channel_selection();
    void CheckBox1Click(vcl::TObject* Sender);
    void CheckBox1MouseEnter(vcl::TObject* Sender);
    void CheckBox1MouseLeave(vcl::TObject* Sender);
    void CheckBox1MouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // Right click on the strip: checks every visible unchecked label, or when all are
    // checked unchecks all.
    void check_all_or_none();
    // The sum of the checked, visible analogue channels of the view.
    std::vector<float> checked_analogue_sum() const;

    // Navigation and views.
    void sbFrameChange(vcl::TObject* Sender);
    void cboxViewChange(vcl::TObject* Sender);
    void update_view_list();
    void update_x_navigation(bool reset_span, unsigned position = kNoPosition);
    void sbXChange(vcl::TObject* Sender);
    void FrameResize(vcl::TObject* Sender);
    void chkOffsetsClick(vcl::TObject* Sender);
    void chkXSectionClick(vcl::TObject* Sender);
    void reset_cross_section_axes();
    // Puts "index;max-min;..." of the cross-section on the clipboard.
    void XSClick(vcl::TObject* Sender);
    void btnStoredClick(vcl::TObject* Sender);
    void XYDblClick(vcl::TObject* Sender);
    void XSDblClick(vcl::TObject* Sender);
    // Shows the text's non-empty lines, joined by blanks, on the info bar (when on).
    void set_info_text(const std::string& text);
    void sbFrameKeyUp(vcl::TObject* Sender, int& Key, vcl::TShiftState Shift);

    // Drawing and range.
    void draw();
    // The inverting line across the cross-section at a sample of the view; a second
    // call at the same sample removes it.
    void draw_cross_section_line(const float& sample);
    void btnEmphClick(vcl::TObject* Sender);
    void btnInfoClick(vcl::TObject* Sender);
    void btnVehClick(vcl::TObject* Sender);
    void scrollDigitalTopChange(vcl::TObject* Sender);
    void scrollDigitalBottomChange(vcl::TObject* Sender);
    void autozoom_view(const bool& all_frames, const bool& in_view, const bool& no_redraw_after);
    void set_axle_mode(const bool& locked, const bool& first_axle);
    void btnAxleModeClick(vcl::TObject* Sender);
    void chkBwClick(vcl::TObject* Sender);

    // The displayed event (the working copy); throws std::out_of_range without data.
    ORV_Event* current_event();
    // A new event holding the samples in view of the working copy's acquisition block;
    // throws std::out_of_range without data or when the x range leaves the block.
    ORV_Event current_view();
    // The events of all frames, in frame order (the frames' own).
    std::vector<ORV_Event*> events();
    // The selected view block as tab-separated text: a header of the visible labels,
    // then one line per sample.
    std::vector<std::string> view_lines();
    // The name of the selected view ("acqdata" or a named block).
    std::string view_name() const;

    // "Frame: [*]k/n" for the displayed frame.
    void update_frame_label();

private:
    void take_event(ORV_Event&& copy);
    void build_logical_block(ORV_Event& event) const;
    // Replaces the working copy; any selection into the old one goes.
    void set_work_event(std::unique_ptr<ORV_Event> event);
    // Makes a new working copy of the frame at the Position of sbFrame.
    void renew_work_event();
    // Chooses `view` from the combo box.
    void choose_view();
    ORV_ACQ_Data* view_of(ORV_Event& event) const;
    void set_option(vcl::TSpeedButton* button, bool on);
    // Flips an option button and redraws.
    void toggle_option(vcl::TSpeedButton* button);
    // Parts of draw.
    void draw_cross_section(int trace, const ORV_ACQ_Analogue_Data& c, unsigned x0, unsigned xe, float off);
    void draw_marked_points(const std::map<unsigned, std::set<std::pair<float, float>>>& points);
    void draw_axle_bars();
    // Draws the label's trace thick (on) or thin while emphasis is switched on.
    void emphasise(vcl::TObject* Sender, bool on);
    vcl::String label_hint_tail() const;
    bool destroying_ = false;
};
