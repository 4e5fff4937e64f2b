// Axle and vehicle editing on the graph frame's working copy, with undo.
#include "frames/orvel_f_framexygraph.h"

#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"
#include "vcl/dialogs.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

using namespace vcl;

namespace {

constexpr int kVehiclesChanged = 1;
constexpr int kWeightsChanged = 2;

// The axles a drag acts on: the selected axle's group with Ctrl, the selected axle and
// every later one with Shift, else the selected axle alone.
bool DragMoves(const ORV_Vehicle& v, unsigned i, unsigned j, TShiftState shift)
{
    const bool ctrl = shift.Contains(ssCtrl);
    const bool sh = shift.Contains(ssShift);
    if (ctrl && !sh)
        return v.group_of_axle(j) == v.group_of_axle(i);
    if (sh && !ctrl)
        return j >= i;
    return j == i;
}

} // namespace

bool TframeXYGraph::can_edit(const char* origin, bool needs_cursor)
{
    bool ok = !edit_locked && view && work_event && near_vehicle && near_axle;
    if (ok) {
        const auto i = near_axle - near_vehicle->axles.data();
        ok = i >= 0 && static_cast<size_t>(i) < near_vehicle->axles.size();
    }
    if (ok && needs_cursor)
        ok = last_cursor_x != FLT_MAX;
    if (!ok)
        refuse(origin, "No data");
    return ok;
}

bool TframeXYGraph::spacings_pass(ORV_Vehicle& vehicle, const char* origin)
{
    vehicle.calc_axle_distances();
    for (const float d : vehicle.axle_distance)
        if (!vehicle_classes || d < vehicle_classes->group_max_distance()) {
            refuse(origin, "Axle distance too small");
            return false;
        }
    return true;
}

bool TframeXYGraph::replace_vehicle(ORV_Vehicle copy, const char* origin, uint32_t flags)
{
    if (!spacings_pass(copy, origin))
        return false;
    *near_vehicle = std::move(copy);
    near_vehicle->flags |= flags;
    return true;
}

void TframeXYGraph::finish_edit(bool clear_selection, int notify, bool rebuild_labels, bool fit_y, bool alt)
{
    btnAdjUndo->SetEnabled(true);
    if (clear_selection)
        select_none();
    if (notify == kVehiclesChanged)
        Fire(OnVehiclesChanged, this, work_event.get(), alt);
    else if (notify == kWeightsChanged)
        Fire(OnWeightsChanged, this, work_event.get());
    if (rebuild_labels)
        build_labels();
    if (fit_y)
        autozoom_view(false, false, false);
    else
        draw();
    XYCoordsChange(XY, last_cursor_x, last_cursor_y);
}

namespace {
unsigned SelectedIndex(const ORV_Vehicle& v, const ORV_Axle* a)
{
    return static_cast<unsigned>(a - v.axles.data());
}
} // namespace

void TframeXYGraph::actAdjDelExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjDelExecute()";
    if (!can_edit(origin))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    if (i == 0 && !first_axle_editable) {
        refuse(origin, "First axle deletion not allowed (see options)");
        return;
    }
    if (near_vehicle->axles.size() <= 2) {
        refuse(origin, "Cannot delete an axle in a two-axle vehicle");
        return;
    }
    near_vehicle->axles.erase(near_vehicle->axles.begin() + i);
    near_vehicle->calc_axle_distances();
    near_vehicle->flags |= vehicle_flag::edited | (i == 0 ? vehicle_flag::first_axle_edited : 0u);
    finish_edit(true, kVehiclesChanged, true, true);
}

void TframeXYGraph::actAdjInsExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjInsExecute()";
    if (!can_edit(origin, true))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    ORV_Vehicle copy = *near_vehicle;
    const size_t n = copy.axles.size();
    size_t at = i == 0 && !first_axle_editable ? 1 : i;
    // A single axle is copied as it is.
    at = std::min(at, n - 1);
    copy.axles.emplace_back(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (size_t k = n; k-- > at;)
        copy.axles[k + 1] = copy.axles[k];
    if (copy.axles[n].t() < last_cursor_x)
        copy.axles[n].set_t(last_cursor_x);
    else
        copy.axles[at].set_t(last_cursor_x);
    if (replace_vehicle(std::move(copy), origin, vehicle_flag::edited | (i == 0 && first_axle_editable ? vehicle_flag::first_axle_edited : 0u)))
        finish_edit(true, kVehiclesChanged, true, true);
}

void TframeXYGraph::actAdjLeftExecute(TObject*)
{
    const char* origin = "TframeXYGraph::actAdjLeftExecute()";
    // The move goes to the cursor, so it needs one as Insert does.
    if (!can_edit(origin, true))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    if (i == 0 && !first_axle_editable) {
        refuse(origin, "First axle movement not allowed (see options)");
        return;
    }
    ORV_Vehicle copy = *near_vehicle;
    copy.axles[i].set_t(last_cursor_x);
    if (replace_vehicle(std::move(copy), origin, vehicle_flag::edited | (i == 0 ? vehicle_flag::first_axle_edited : 0u)))
        finish_edit(true, kVehiclesChanged, true, true);
}

void TframeXYGraph::split_axle(const char* origin, int parts)
{
    if (!can_edit(origin))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    if (i == 0 && !first_axle_editable) {
        refuse(origin, "First axle movement not allowed (see options)");
        return;
    }
    // Without a table no spacing can pass; without a speed the split has no width.
    const float v = near_vehicle->v();
    if (!vehicle_classes || v == 0) {
        refuse(origin, "Axle distance too small");
        return;
    }
    const float d = 1.35f / std::fabs(v) * static_cast<float>(view->sampling_rate());
    ORV_Vehicle copy = *near_vehicle;
    const ORV_Axle axle = copy.axles[i];
    copy.axles.insert(copy.axles.begin() + i, static_cast<size_t>(parts - 1), axle);
    if (parts == 2) {
        copy.axles[i].t0 = axle.t0 - d / 2;
        copy.axles[i + 1].t0 = axle.t0 + d / 2;
    } else {
        copy.axles[i].t0 = axle.t0 - d;
        copy.axles[i + 2].t0 = axle.t0 + d;
    }
    if (replace_vehicle(std::move(copy), origin, vehicle_flag::edited | (i == 0 ? vehicle_flag::first_axle_edited : 0u)))
        finish_edit(true, kVehiclesChanged, true, true);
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
    const int n = static_cast<int>(near_vehicle->axles.size());
    const int k = near_gap;
    if (!(1 <= k && k < n - 2)) {
        refuse(origin, "At least two axles must remain in either vehicle");
        return;
    }
    // The parts are classified and grouped by the table; without one nothing is split.
    if (!vehicle_classes) {
        refuse(origin, "No data");
        return;
    }
    std::pair<ORV_Vehicle, ORV_Vehicle> parts;
    try {
        parts = near_vehicle->split(static_cast<unsigned>(k), work_event->acq_data.sampling_rate(), *vehicle_classes);
    } catch (const std::exception&) {
        refuse(origin, "No data");
        return;
    }
    parts.first.flags |= vehicle_flag::split;
    parts.second.flags |= vehicle_flag::split;
    // The list that holds the selection is rebuilt: the first when the second is empty.
    std::vector<ORV_Vehicle>& list = *selection_list();
    const ORV_Vehicle selected = *near_vehicle;
    select_none();
    std::vector<ORV_Vehicle> rebuilt;
    for (ORV_Vehicle& vehicle : list) {
        if (vehicle == selected) {
            rebuilt.push_back(parts.first);
            rebuilt.push_back(parts.second);
        } else {
            rebuilt.push_back(std::move(vehicle));
        }
    }
    list = std::move(rebuilt);
    finish_edit(true, kVehiclesChanged, true, true);
}

void TframeXYGraph::actAdjReweighExecute(TObject*)
{
    if (!can_edit("TframeXYGraph::actAdjReweighExecute()"))
        return;
    near_vehicle->flags |= vehicle_flag::edited;
    finish_edit(false, kVehiclesChanged, true, true);
}

void TframeXYGraph::actAdjEqualExecute(TObject*)
{
    if (!can_edit("TframeXYGraph::actAdjEqualExecute()"))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    const unsigned g = near_vehicle->group_of_axle(i);
    std::vector<ORV_Axle*> members;
    for (unsigned j = 0; j < near_vehicle->axles.size(); ++j)
        if (near_vehicle->group_of_axle(j) == g)
            members.push_back(&near_vehicle->axles[j]);
    if (members.size() < 2)
        return;
    float sum = 0;
    for (const ORV_Axle* a : members)
        sum += a->bw;
    const float mean = sum / static_cast<float>(members.size());
    for (ORV_Axle* a : members)
        a->bw = mean;
    near_vehicle->flags |= vehicle_flag::edited;
    finish_edit(false, kWeightsChanged, true, true);
}

void TframeXYGraph::actAdjUpExecute(TObject* Sender)
{
    const char* origin = "TframeXYGraph::actAdjUpExecute()";
    if (!can_edit(origin))
        return;
    if (near_axle->cw == 0) {
        refuse(origin, "The selected axle does not have a calibrated weight");
        return;
    }
    const auto* action = dynamic_cast<const TAction*>(Sender);
    const std::string name = action ? action->GetName().toStdString() : std::string();
    float step = 0;
    if (name == "actAdjUpUp")
        step = 1.0f;
    else if (name == "actAdjUp")
        step = 0.1f;
    else if (name == "actAdjDown")
        step = -0.1f;
    else if (name == "actAdjDownDown")
        step = -1.0f;
    if (step == 0) {
        Beep();
        return;
    }
    const float delta = 9.81f * near_axle->bw / near_axle->cw * step;
    if (near_axle->bw + delta < 0)
        Beep();
    near_axle->bw += delta;
    near_vehicle->flags |= vehicle_flag::edited;
    finish_edit(false, kWeightsChanged, false, true);
}

void TframeXYGraph::btnAdjUndoClick(TObject*)
{
    const int index = btnAdjUndo->Tag;
    if (work_event && index != -1 && index >= 0 && static_cast<size_t>(index) < frames.size()) {
        select_none();
        *work_event = *frames[static_cast<size_t>(index)].first;
        view = view_of(*work_event);
    }
    btnAdjUndo->SetEnabled(false);
    autozoom_view(false, false, false);
    XYCoordsChange(XY, last_cursor_x, last_cursor_y);
}

void TframeXYGraph::drag_time_step(float sample, TShiftState shift)
{
    const char* origin = "TframeXYGraph::XYMouseMove()";
    if (!can_edit(origin))
        return;
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    if (i == 0 && !first_axle_editable) {
        refuse(origin, "First axle movement not allowed (see options)");
        return;
    }
    ORV_Vehicle copy = *near_vehicle;
    const float dt = sample - copy.axles[i].t();
    for (unsigned j = 0; j < copy.axles.size(); ++j)
        if (DragMoves(copy, i, j, shift))
            copy.axles[j].t0 += dt;
    if (!replace_vehicle(std::move(copy), origin, vehicle_flag::edited | (i == 0 ? vehicle_flag::first_axle_edited : 0u)))
        return;
    near_axle = &near_vehicle->axles[i];
    finish_edit(false, kVehiclesChanged, true, false, shift.Contains(ssAlt));
}

void TframeXYGraph::drag_weight_step(float factor, const ORV_Vehicle& original, TShiftState shift)
{
    const char* origin = "TframeXYGraph::XYMouseMove()";
    if (!can_edit(origin))
        return;
    // A press in the top row, or at the value 0, gives no factor to scale by.
    if (press_y_ == 0 || !std::isfinite(factor)) {
        refuse(origin, "No data");
        return;
    }
    const unsigned i = SelectedIndex(*near_vehicle, near_axle);
    for (unsigned j = 0; j < near_vehicle->axles.size() && j < original.axles.size(); ++j)
        if (DragMoves(*near_vehicle, i, j, shift))
            near_vehicle->axles[j].bw = original.axles[j].bw * factor;
    near_vehicle->flags = (near_vehicle->flags | vehicle_flag::edited) & ~vehicle_flag::negative_load;
    finish_edit(false, kWeightsChanged, true, false);
}
