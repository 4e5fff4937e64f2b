// The graph frame's axle and vehicle edits as functions of a vehicle: each takes the
// selected vehicle and the index of its selected axle and gives the edited vehicle, or
// the text that refuses the edit. Nothing here knows a widget; the frame chooses the
// edit from its controls and puts the result in place of the selected vehicle.
#pragma once

#include "orv/orv_vehicle.h"

#include <cstdint>
#include <string>
#include <utility>

class ORV_Vehicle_Classes;

namespace axle_edits {

// Flags an edit adds to the vehicle it changes.
inline constexpr uint32_t kEdited = 0x80000;
inline constexpr uint32_t kFirstAxleEdited = 0x100000;
inline constexpr uint32_t kSplit = 0x200000;

// What the edit may change and what judges it.
struct Rules {
    // Whether the first axle may be deleted or moved.
    bool first_axle_editable = false;
    // The table whose group distance every new spacing must reach; without one no
    // spacing passes.
    const ORV_Vehicle_Classes* classes = nullptr;
};

// The outcome of one edit.
struct Result {
    enum Kind { Done, Refused, Unchanged };
    Kind kind = Unchanged;
    ORV_Vehicle vehicle;  // the edited vehicle, when Done
    std::string refusal;  // the reason, when Refused
    // Done, but with a value the user should hear about (a weight below zero).
    bool warn = false;

    static Result done(ORV_Vehicle v, bool warn = false) { return {Done, std::move(v), {}, warn}; }
    static Result refused(std::string why) { return {Refused, {}, std::move(why), false}; }
    static Result unchanged() { return {}; }
};

// The axles a drag acts on, besides the selected one.
enum class Reach {
    Axle,  // the selected axle alone
    Group, // the selected axle's group
    Later, // the selected axle and every later one
};

// Removes the axle; a vehicle keeps at least two.
Result delete_axle(const ORV_Vehicle& v, unsigned i, const Rules& rules);
// Adds an axle at sample `at`: a copy of the selected one (of the second when the first
// may not change) that moves to `at`, or the last axle's copy when `at` lies behind it.
Result insert_axle(const ORV_Vehicle& v, unsigned i, float at, const Rules& rules);
// Moves the axle so that it passes position 0 at sample `at`.
Result move_axle(const ORV_Vehicle& v, unsigned i, float at, const Rules& rules);
// Splits the axle into two or three, 1.35 m apart at the vehicle's speed.
Result split_axle(const ORV_Vehicle& v, unsigned i, int parts, unsigned sampling_rate, const Rules& rules);
// Cuts the vehicle after axle `gap`; at least two axles stay in either part.
std::pair<Result, Result> split_vehicle(const ORV_Vehicle& v, int gap, unsigned sampling_rate, const Rules& rules);
// Marks the vehicle for weighing again.
Result reweigh(const ORV_Vehicle& v);
// Gives every axle of the selected axle's group the group's mean bare weight; a group of
// one axle is left as it is.
Result equalise_group(const ORV_Vehicle& v, unsigned i);
// Steps the axle's bare weight by `step` tonnes of its calibrated weight.
Result step_weight(const ORV_Vehicle& v, unsigned i, float step);
// Moves the axles in reach by the selected axle's distance to sample `at`.
Result drag_axles(const ORV_Vehicle& v, unsigned i, float at, Reach reach, const Rules& rules);
// Scales the bare weights of the axles in reach from those of `original` by `factor`.
Result scale_weights(const ORV_Vehicle& v, const ORV_Vehicle& original, unsigned i, float factor, Reach reach);

} // namespace axle_edits
