// The viewer's signal graph: every event handed over becomes a frame; one frame is
// shown at a time through a working copy of its event, in one of its views (the
// event's own block or one of its named blocks). Channel labels on the left choose
// the traces drawn.
#pragma once

#include "components/uvaluestatictext.h"
#include "components/uxymultigraph.h"
#include "app/frames/axle_edits.h"
#include "app/frames/framexygraph_model.h"
#include "app/frames/graphiccheckbox.h"
#include "orv/orv_event.h"
#include "vcl/actnlist.h"
#include "vcl/buttons.h"
#include "vcl/checkctrls.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <set>
#include <utility>
#include <vector>

class ORV_Vehicle_Classes;
class ORV_Vehicle;
class ORV_Axle;
class TfrmXYGraphChannelSelection;

// "none" for update_x_navigation's position.
inline constexpr unsigned kNoPosition = 2147483647u;
// A marker coordinate without a line; also "no sample" for cross_section_sample.
inline constexpr int32_t kNoLine = 2147483647;

// One marker of the overlay drawn on the graph with an inverting pen: kind 0 is a
// small circle around (x, y), any other kind cross lines through x and y (a
// coordinate of kNoLine draws no line).
struct TPLInfo {
    int32_t kind = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPLInfo&) const = default;
};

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
    // The frames, the working copy of the displayed one and the block in view.
    XYGraphModel& model() { return model_; }
    const XYGraphModel& model() const { return model_; }
    // The channel labels, one per trace in trace order.
    const std::vector<TGraphicCheckBox*>& labels() const { return labels_; }
    // The trace a label shows (-1: not one of the labels).
    int trace_of(const TGraphicCheckBox* label) const;
    // The check state kept for a label in the view of that index (false: none kept).
    bool checked_in_view(int view, const TGraphicCheckBox* label) const;
    // The channel selection dialogs, one per view name (owned as components).
    const std::map<std::string, TfrmXYGraphChannelSelection*>& channel_selections() const
    {
        return channel_selections_;
    }
    bool applying_selection() const { return applying_selection_; }
    // Samples across the graph.
    unsigned span() const { return span_; }
    void set_span(unsigned span) { span_ = span; }
    bool no_redraw() const { return no_redraw_; }
    // The cross-section of the last drawing: per trace, its least and most value in view.
    const std::map<unsigned, std::pair<float, float>>& cross_section() const { return cross_section_; }
    // Classification table for drawing and axle editing; the host may set it.
    ORV_Vehicle_Classes* vehicle_classes() const { return vehicle_classes_.get(); }
    void set_vehicle_classes(std::unique_ptr<ORV_Vehicle_Classes> classes);
    // The selection in the working copy: the axle nearest to the cursor, its vehicle
    // and the spacing of that vehicle the cursor lies in (axle count - 1: none). Reset
    // whenever the working copy's content is replaced.
    ORV_Vehicle* near_vehicle() const { return near_vehicle_; }
    ORV_Axle* near_axle() const { return near_axle_; }
    int near_gap() const { return near_gap_; }
    void select_vehicle(ORV_Vehicle* vehicle) { near_vehicle_ = vehicle; }
    // Sample of the cursor's last read-out; FLT_MAX off the graph.
    float last_cursor_x() const { return last_cursor_x_; }
    void set_last_cursor_x(float x) { last_cursor_x_ = x; }
    // The marker overlay drawn now.
    const std::vector<TPLInfo>& markers() const { return markers_; }
    // A measurement (a press-drag with the left or right button) is on.
    bool measuring() const { return measuring_; }
    void set_measuring(bool on, vcl::TMouseButton button)
    {
        measuring_ = on;
        gesture_button_ = button;
    }
    // Replaces the overlay's list without drawing.
    void set_markers(std::vector<TPLInfo> list) { markers_ = std::move(list); }
    // A drag of the current gesture moved the selection.
    bool dragged() const { return dragged_; }
    // Axle mode flags (stored by set_axle_mode).
    bool edit_locked() const { return edit_locked_; }
    void set_edit_locked(bool locked) { edit_locked_ = locked; }
    bool first_axle_editable() const { return first_axle_editable_; }
    void set_first_axle_editable(bool editable) { first_axle_editable_ = editable; }

    // --- notifications (the viewer assigns none) -------------------------------------
    vcl::TNotifyEvent OnDrawn;
    // Kept for a host to assign (the viewer does not): fired by an intake, a join and a deletion.
    vcl::TNotifyEvent OnFramesChanged;
    // Kept for a host to assign (the viewer does not): fired by the vehicle read-out and a commit.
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
    // Stays in the frame's interface for hosts, though the join calls the model's own.
    static void append_event(ORV_Event& event, const ORV_Event& other);
    // Joins all frames into one (after a confirmation).
    void lblFrameDblClick(vcl::TObject* Sender);

    // Channel labels.
    void build_labels();
    // Applies the view's channel selection dialog, if any, to the labels without drawing;
    // returns whether a label's check state changed.
    bool apply_channel_selection();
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

    // Scale labels and the cursor read-out.
    void XYXScaleChange(vcl::TObject* Sender);
    void XYYScaleChange(vcl::TObject* Sender);
    void XYCoordsValid(vcl::TObject* Sender);
    void XYCoordsInvalid(vcl::TObject* Sender);
    void XYCoordsChange(vcl::TObject* Sender, double X, double Y);
    void btmMPfClick(vcl::TObject* Sender);
    // Draws the marker overlay (after replacing the list, when one is given); drawing
    // the same list twice removes it.
    void draw_markers(const std::vector<TPLInfo>* list = nullptr);
    // Hides the overlay and hands its list over, leaving none.
    std::vector<TPLInfo> take_markers();
    void add_marker(int32_t kind, int32_t x, int32_t y);

    // Mouse gestures on the graph: measuring, range zoom, drags.
    void XYMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void XYMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void XYMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // Tells OnRefused (when assigned) and beeps; nothing else changes.
    void refuse(const std::string& origin, const std::string& text);
    std::unique_ptr<vcl::CursorGuard> set_cursor_guard(std::unique_ptr<vcl::CursorGuard> old, vcl::TCursor cursor);

    // Range label commands.
    void lblYMaxMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void lblYMinMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void lblGraphWidthMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);

    // Axle and vehicle editing on the working copy (refused while locked).
    vcl::TAction* actAdjDel;
    vcl::TAction* actAdjIns;
    vcl::TAction* acdAdjAxle;
    vcl::TAction* actAdjSplit2;
    vcl::TAction* actAdjSplit3;
    vcl::TAction* actAdjSplitVehicle;
    vcl::TAction* actAdjReweigh;
    vcl::TAction* actAdjEqual;
    vcl::TAction* actAdjUpUp;
    vcl::TAction* actAdjUp;
    vcl::TAction* actAdjDown;
    vcl::TAction* actAdjDownDown;
    vcl::TAction* actAdjUndo;
    void actAdjDelExecute(vcl::TObject* Sender);
    void actAdjInsExecute(vcl::TObject* Sender);
    void actAdjLeftExecute(vcl::TObject* Sender);
    void actAdjSplit2Execute(vcl::TObject* Sender);
    void actAdjSplit3Execute(vcl::TObject* Sender);
    void actAdjSplitVehicleExecute(vcl::TObject* Sender);
    void actAdjReweighExecute(vcl::TObject* Sender);
    void actAdjEqualExecute(vcl::TObject* Sender);
    void actAdjUpExecute(vcl::TObject* Sender);
    void btnAdjUndoClick(vcl::TObject* Sender);
    // Drag edits: the selected axle (or its group, or it and the later axles) moved to
    // a sample, or its bare weight scaled from the copy taken at the press.
    void drag_time_step(float sample, vcl::TShiftState shift);
    void drag_weight_step(float factor, const ORV_Vehicle& original, vcl::TShiftState shift);

    // "Frame: [*]k/n" for the displayed frame.
    void update_frame_label();

    // What follows an edit of the working copy.
    struct EditFollowUp {
        enum Notify { None, Vehicles, Weights };
        bool clear_selection = false;
        Notify notify = None;
        bool rebuild_labels = false;
        bool fit_y = false;
        // Passed to OnVehiclesChanged.
        bool alt = false;
    };

    // The options the speed buttons switch (each button's font shows its state).
    struct Options {
        bool zero = true;       // btnZero: traces less their offsets
        bool veh = true;        // btnVeh: the vehicle bar
        bool info = true;       // btnInfo: the info bar
        bool cross = false;     // btnXS: the cross-section
        bool emphasis = false;  // btnEmph: the hovered label's trace drawn thick
        bool axle_mode = false; // btnAxleMode: axle editing
    };
    const Options& options() const { return options_; }
    // The frame whose edits the working copy holds (-1: none yet).
    int edited_frame() const { return edited_frame_; }

private:
    // The channel selection dialog keeps the labels' check states.
    friend void show_channel_selection(TframeXYGraph& frame);
    friend bool apply_channel_selection_dialog(TframeXYGraph& frame);

    void take_event(ORV_Event&& copy);
    // Makes a new working copy of the frame at the Position of sbFrame; any selection
    // into the old one goes.
    void renew_work_event();
    // Chooses the view from the combo box.
    void choose_view();
    void set_option(vcl::TSpeedButton* button, bool on);
    // Shows the frame counter's text, with the Auto X box after it.
    void set_frame_caption(const vcl::String& caption);
    // Places the y maximum and the cursor read-out by their measured widths.
    void place_readouts();
    // Flips an option button and redraws.
    void toggle_option(vcl::TSpeedButton* button);
    // Parts of draw.
    void draw_cross_section(int trace, const ORV_ACQ_Analogue_Data& c, unsigned x0, unsigned xe, float off);
    void draw_marked_points(const std::map<unsigned, std::set<std::pair<float, float>>>& points);
    void draw_axle_bars();
    // Draws the label's trace thick (on) or thin while emphasis is switched on.
    void emphasise(vcl::TObject* Sender, bool on);
    // Parts of the read-out and the editing commands.
    void measurement_readout(int c, int r);
    bool timestamp_hint(int c, int r);
    void channel_readout(double X, double Y);
    void vehicle_readout(double X);
    std::vector<ORV_Vehicle>* selection_list();
    // The availability check of the editing commands; refuses and returns false.
    bool can_edit(const char* origin, bool needs_cursor = false);
    axle_edits::Rules edit_rules() const;
    // Index of the selected axle in the selected vehicle.
    unsigned selected_axle() const;
    // Puts the edit's vehicle in place of the selected one and follows up; a refused
    // edit is reported, an unchanged one does nothing. Returns whether it changed.
    bool apply_edit(axle_edits::Result result, const char* origin, const EditFollowUp& then);
    void finish_edit(const EditFollowUp& then);
    // The option a button switches.
    bool& option_of(vcl::TSpeedButton* button);
    void select_none();
    void split_axle(const char* origin, int parts);
    std::vector<TGraphicCheckBox*> labels_;
    // The strip holds the labels in pages of a few hundred, one under the other, so that
    // no widget has thousands of siblings: painting a widget weighs it against all its
    // siblings. A page is as tall as its shown labels, and hidden when none is shown.
    std::vector<QWidget*> label_pages_;
    QWidget* label_page(size_t index);
    void fit_label_pages();
    // Check state per view index and label.
    std::map<int, std::map<TGraphicCheckBox*, bool>> visibility_;
    const std::vector<vcl::TColor> label_colours_{vcl::clBlue,   vcl::clGreen, vcl::clRed,  vcl::clFuchsia,
                                                  vcl::clPurple, vcl::clTeal,  vcl::clOlive};
    const std::vector<vcl::TColor> lane_colours_{vcl::clRed, vcl::clYellow, vcl::clLime, vcl::clAqua};
    const unsigned default_span_ = 5120;
    const float default_y_range_ = 10.24f;
    unsigned span_ = 5120;
    bool no_redraw_ = false;
    bool updating_views_ = false;
    bool updating_x_ = false;
    bool applying_selection_ = false;
    std::map<std::string, TfrmXYGraphChannelSelection*> channel_selections_;
    std::map<unsigned, std::pair<float, float>> cross_section_;
    std::unique_ptr<ORV_Vehicle_Classes> vehicle_classes_;
    ORV_Vehicle* near_vehicle_ = nullptr;
    ORV_Axle* near_axle_ = nullptr;
    int near_gap_ = 0;
    // Cursor position of the last read-out (sample, value); FLT_MAX off the graph.
    float last_cursor_x_ = FLT_MAX;
    float last_cursor_y_ = FLT_MAX;
    // Mouse gestures on the graph.
    std::vector<TPLInfo> markers_;
    bool armed_ = false;
    bool measuring_ = false;
    vcl::TMouseButton gesture_button_ = vcl::mbLeft;
    int cross_section_sample_ = kNoLine;
    bool dragged_ = false;
    float drag_x_ = 0;
    float drag_y_ = 0;
    vcl::TShiftState press_shift_;
    std::unique_ptr<ORV_Vehicle> drag_vehicle_;
    std::unique_ptr<vcl::CursorGuard> drag_cursor_;
    bool edit_locked_ = true;
    bool first_axle_editable_ = false;
    bool destroying_ = false;
    Options options_;
    int edited_frame_ = -1;
    // The weight step (tonnes of calibrated weight) of each stepping action.
    std::map<const vcl::TObject*, float> weight_steps_;
    // The pixel of the press that started the current gesture.
    int press_x_ = 0;
    int press_y_ = 0;
    // The vehicle selected at the press and the index of its axle selected then (SIZE_MAX:
    // none): the axle a time drag moves. select_none forgets the vehicle, so it is never
    // one that the working copy no longer holds.
    ORV_Vehicle* drag_source_ = nullptr;
    size_t drag_axle_ = SIZE_MAX;
    XYGraphModel model_;
};
