// Axle and vehicle editing on the graph frame's working copy, with undo.
#include "app/frames/orvel_f_framexygraph.h"

#include "app/frames/axle_edits.h"

#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"
#include "vcl/dialogs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

using namespace vcl;

namespace {

// The axles a drag acts on: the selected axle's group with Ctrl, the selected axle and
// every later one with Shift, else the selected axle alone.
axle_edits::Reach DragReach(TShiftState shift)
{
    const bool ctrl = shift.Contains(ssCtrl);
    const bool sh = shift.Contains(ssShift);
    if (ctrl && !sh)
        return axle_edits::Reach::Group;
    if (sh && !ctrl)
        return axle_edits::Reach::Later;
    return axle_edits::Reach::Axle;
}

} // namespace

bool TframeXYGraph::can_edit(const char* origin, bool needs_cursor)
{
    bool ok = !edit_locked_ && model_.view() && model_.work() && near_vehicle_ && near_axle_;
    if (ok) {
        const auto i = near_axle_ - near_vehicle_->axles.data();
        ok = i >= 0 && static_cast<size_t>(i) < near_vehicle_->axles.size();
    }
    if (ok && needs_cursor)
        ok = last_cursor_x_ != FLT_MAX;
    if (!ok)
        refuse(origin, "No data");
    return ok;
}

axle_edits::Rules TframeXYGraph::edit_rules() const
{
    return {first_axle_editable_, vehicle_classes_.get()};
}

unsigned TframeXYGraph::selected_axle() const
{
    return static_cast<unsigned>(near_axle_ - near_vehicle_->axles.data());
}

bool TframeXYGraph::apply_edit(axle_edits::Result result, const char* origin, const EditFollowUp& then)
{
    switch (result.kind) {
    case axle_edits::Result::Refused: refuse(origin, result.refusal); return false;
    case axle_edits::Result::Unchanged: return false;
    case axle_edits::Result::Done: break;
    }
    if (result.warn)
        Beep();
    // With the same number of axles the axles keep their place, and the selection
    // stays where it was.
    const unsigned i = selected_axle();
    std::vector<ORV_Axle> axles = std::move(near_vehicle_->axles);
    const bool same_count = axles.size() == result.vehicle.axles.size();
    if (same_count)
        std::copy(result.vehicle.axles.begin(), result.vehicle.axles.end(), axles.begin());
    *near_vehicle_ = std::move(result.vehicle);
    if (same_count)
        near_vehicle_->axles = std::move(axles);
    if (i < near_vehicle_->axles.size())
        near_axle_ = &near_vehicle_->axles[i];
    finish_edit(then);
    return true;
}

void TframeXYGraph::finish_edit(const EditFollowUp& then)
{
    btnAdjUndo->SetEnabled(true);
    if (then.clear_selection)
        select_none();
    if (then.notify == EditFollowUp::Vehicles)
        Fire(OnVehiclesChanged, this, model_.work(), then.alt);
    else if (then.notify == EditFollowUp::Weights)
        Fire(OnWeightsChanged, this, model_.work());
    if (then.rebuild_labels)
        build_labels();
    if (then.fit_y)
        autozoom_view(false, false, false);
    else
        draw();
    XYCoordsChange(XY, last_cursor_x_, last_cursor_y_);
}

namespace {

// After an edit that changes the axles: the selection goes, the labels and the y range
// follow.
const TframeXYGraph::EditFollowUp kAxlesChanged{true, TframeXYGraph::EditFollowUp::Vehicles, true, true};

} // namespace

void TframeXYGraph::actAdjDelExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjDelExecute()";
    if (can_edit(origin))
        apply_edit(axle_edits::delete_axle(*near_vehicle_, selected_axle(), edit_rules()), origin, kAxlesChanged);
}

void TframeXYGraph::actAdjInsExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjInsExecute()";
    if (can_edit(origin, true))
        apply_edit(axle_edits::insert_axle(*near_vehicle_, selected_axle(), last_cursor_x_, edit_rules()), origin,
                   kAxlesChanged);
}

void TframeXYGraph::actAdjLeftExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjLeftExecute()";
    // The move goes to the cursor, so it needs one as Insert does.
    if (can_edit(origin, true))
        apply_edit(axle_edits::move_axle(*near_vehicle_, selected_axle(), last_cursor_x_, edit_rules()), origin,
                   kAxlesChanged);
}

void TframeXYGraph::split_axle(const char* origin, int parts)
{
    if (can_edit(origin))
        apply_edit(axle_edits::split_axle(*near_vehicle_, selected_axle(), parts, model_.view()->sampling_rate(), edit_rules()),
                   origin, kAxlesChanged);
}

void TframeXYGraph::actAdjSplit2Execute(TObject*)
{
    split_axle("TframeXYGraph::actAdjSplit2Execute()", 2);
}

void TframeXYGraph::actAdjSplit3Execute(TObject*)
{
    split_axle("TframeXYGraph::actAdjSplit3Execute()", 3);
}

void TframeXYGraph::actAdjSplitVehicleExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjSplitVehicleExecute()";
    if (!can_edit(origin))
        return;
    auto [first, second] =
        axle_edits::split_vehicle(*near_vehicle_, near_gap_, model_.work()->acq_data.sampling_rate(), edit_rules());
    if (first.kind == axle_edits::Result::Refused) {
        refuse(origin, first.refusal);
        return;
    }
    // The list that holds the selection is rebuilt: the first when the second is empty.
    std::vector<ORV_Vehicle>& list = *selection_list();
    const ORV_Vehicle selected = *near_vehicle_;
    select_none();
    std::vector<ORV_Vehicle> rebuilt;
    for (ORV_Vehicle& vehicle : list) {
        if (vehicle == selected) {
            rebuilt.push_back(first.vehicle);
            rebuilt.push_back(second.vehicle);
        } else {
            rebuilt.push_back(std::move(vehicle));
        }
    }
    list = std::move(rebuilt);
    finish_edit(kAxlesChanged);
}

void TframeXYGraph::actAdjReweighExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjReweighExecute()";
    if (can_edit(origin))
        apply_edit(axle_edits::reweigh(*near_vehicle_), origin, {false, EditFollowUp::Vehicles, true, true});
}

void TframeXYGraph::actAdjEqualExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjEqualExecute()";
    if (can_edit(origin))
        apply_edit(axle_edits::equalise_group(*near_vehicle_, selected_axle()), origin,
                   {false, EditFollowUp::Weights, true, true});
}

void TframeXYGraph::actAdjUpExecute(TObject* Sender)
{
    const char* origin = "TframeXYGraph::actAdjUpExecute()";
    if (!can_edit(origin))
        return;
    if (near_axle_->cw == 0) {
        refuse(origin, "The selected axle does not have a calibrated weight");
        return;
    }
    const auto step = weight_steps_.find(Sender);
    if (step == weight_steps_.end()) {
        Beep();
        return;
    }
    apply_edit(axle_edits::step_weight(*near_vehicle_, selected_axle(), step->second), origin,
               {false, EditFollowUp::Weights, false, true});
}

void TframeXYGraph::btnAdjUndoClick(TObject*)
{
    if (edited_frame_ >= 0 && static_cast<size_t>(edited_frame_) < model_.frames.size() && model_.work()) {
        select_none();
        model_.undo(static_cast<size_t>(edited_frame_));
    }
    btnAdjUndo->SetEnabled(false);
    autozoom_view(false, false, false);
    XYCoordsChange(XY, last_cursor_x_, last_cursor_y_);
}

void TframeXYGraph::drag_time_step(float sample, TShiftState shift)
{
    const char* origin = "TframeXYGraph::XYMouseMove()";
    // The axle taken at the press is the one dragged, however near the cursor comes to
    // another axle. Without one (none was near the press, or the cursor has left the
    // graph since) the drag moves nothing, as the weight drag does.
    if (!drag_source_ || drag_axle_ >= drag_source_->axles.size()) {
        if (!near_vehicle_)
            refuse(origin, "No data");
        return;
    }
    near_vehicle_ = drag_source_;
    near_axle_ = &drag_source_->axles[drag_axle_];
    if (can_edit(origin))
        apply_edit(axle_edits::drag_axles(*near_vehicle_, selected_axle(), sample, DragReach(shift), edit_rules()),
                   origin, {false, EditFollowUp::Vehicles, true, false, shift.Contains(ssAlt)});
}

void TframeXYGraph::drag_weight_step(float factor, const ORV_Vehicle& original, TShiftState shift)
{
    const char* origin = "TframeXYGraph::XYMouseMove()";
    if (!can_edit(origin))
        return;
    // A press in the top row gives no factor to scale by.
    if (press_y_ == 0) {
        refuse(origin, "No data");
        return;
    }
    // The axle taken at the press is the one scaled, wherever the cursor wanders on its
    // vehicle.
    if (drag_source_ && drag_axle_ < drag_source_->axles.size())
        near_axle_ = &drag_source_->axles[drag_axle_];
    apply_edit(axle_edits::scale_weights(*near_vehicle_, original, selected_axle(), factor, DragReach(shift)), origin,
               {false, EditFollowUp::Weights, true, false});
}
