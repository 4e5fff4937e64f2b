#include "app/frames/axle_edits.h"

#include "orv/orv_vehicle_classes.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace axle_edits {

namespace {

constexpr const char* kFirstAxleMoved = "First axle movement not allowed (see options)";
constexpr const char* kTooClose = "Axle distance too small";

bool InReach(const ORV_Vehicle& v, unsigned i, unsigned j, Reach reach)
{
    switch (reach) {
    case Reach::Group: return v.group_of_axle(j) == v.group_of_axle(i);
    case Reach::Later: return j >= i;
    case Reach::Axle: break;
    }
    return j == i;
}

uint32_t FirstAxleFlag(unsigned i)
{
    return i == 0 ? kFirstAxleEdited : 0u;
}

// The edited copy, when every spacing of it reaches the table's group distance.
Result Checked(ORV_Vehicle copy, const Rules& rules, uint32_t flags)
{
    copy.calc_axle_distances();
    for (const float d : copy.axle_distance)
        if (!rules.classes || d < rules.classes->group_max_distance())
            return Result::refused(kTooClose);
    copy.flags |= flags;
    return Result::done(std::move(copy));
}

} // namespace

Result delete_axle(const ORV_Vehicle& v, unsigned i, const Rules& rules)
{
    if (i == 0 && !rules.first_axle_editable)
        return Result::refused("First axle deletion not allowed (see options)");
    if (v.axles.size() <= 2)
        return Result::refused("Cannot delete an axle in a two-axle vehicle");
    ORV_Vehicle copy = v;
    copy.axles.erase(copy.axles.begin() + i);
    copy.calc_axle_distances();
    copy.flags |= kEdited | FirstAxleFlag(i);
    return Result::done(std::move(copy));
}

Result insert_axle(const ORV_Vehicle& v, unsigned i, float at, const Rules& rules)
{
    ORV_Vehicle copy = v;
    const size_t n = copy.axles.size();
    size_t k = i == 0 && !rules.first_axle_editable ? 1 : i;
    // A single axle is copied as it is.
    k = std::min(k, n - 1);
    copy.axles.emplace_back(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (size_t j = n; j-- > k;)
        copy.axles[j + 1] = copy.axles[j];
    if (copy.axles[n].t() < at)
        copy.axles[n].set_t(at);
    else
        copy.axles[k].set_t(at);
    return Checked(std::move(copy), rules, kEdited | (i == 0 && rules.first_axle_editable ? kFirstAxleEdited : 0u));
}

Result move_axle(const ORV_Vehicle& v, unsigned i, float at, const Rules& rules)
{
    if (i == 0 && !rules.first_axle_editable)
        return Result::refused(kFirstAxleMoved);
    ORV_Vehicle copy = v;
    copy.axles[i].set_t(at);
    return Checked(std::move(copy), rules, kEdited | FirstAxleFlag(i));
}

Result split_axle(const ORV_Vehicle& v, unsigned i, int parts, unsigned sampling_rate, const Rules& rules)
{
    if (i == 0 && !rules.first_axle_editable)
        return Result::refused(kFirstAxleMoved);
    // Without a table no spacing can pass; without a speed the split has no width.
    const float speed = v.v();
    if (!rules.classes || speed == 0)
        return Result::refused(kTooClose);
    const float d = 1.35f / std::fabs(speed) * static_cast<float>(sampling_rate);
    ORV_Vehicle copy = v;
    const ORV_Axle axle = copy.axles[i];
    copy.axles.insert(copy.axles.begin() + i, static_cast<size_t>(parts - 1), axle);
    if (parts == 2) {
        copy.axles[i].t0 = axle.t0 - d / 2;
        copy.axles[i + 1].t0 = axle.t0 + d / 2;
    } else {
        copy.axles[i].t0 = axle.t0 - d;
        copy.axles[i + 2].t0 = axle.t0 + d;
    }
    return Checked(std::move(copy), rules, kEdited | FirstAxleFlag(i));
}

std::pair<Result, Result> split_vehicle(const ORV_Vehicle& v, int gap, unsigned sampling_rate, const Rules& rules)
{
    const int n = static_cast<int>(v.axles.size());
    if (!(1 <= gap && gap < n - 2))
        return {Result::refused("At least two axles must remain in either vehicle"), {}};
    // The parts are classified and grouped by the table; without one nothing is split.
    if (!rules.classes)
        return {Result::refused("No data"), {}};
    std::pair<ORV_Vehicle, ORV_Vehicle> parts;
    try {
        parts = v.split(static_cast<unsigned>(gap), sampling_rate, *rules.classes);
    } catch (const std::exception&) {
        return {Result::refused("No data"), {}};
    }
    parts.first.flags |= kSplit;
    parts.second.flags |= kSplit;
    return {Result::done(std::move(parts.first)), Result::done(std::move(parts.second))};
}

Result reweigh(const ORV_Vehicle& v)
{
    ORV_Vehicle copy = v;
    copy.flags |= kEdited;
    return Result::done(std::move(copy));
}

Result equalise_group(const ORV_Vehicle& v, unsigned i)
{
    const unsigned g = v.group_of_axle(i);
    std::vector<unsigned> members;
    for (unsigned j = 0; j < v.axles.size(); ++j)
        if (v.group_of_axle(j) == g)
            members.push_back(j);
    if (members.size() < 2)
        return Result::unchanged();
    float sum = 0;
    for (const unsigned j : members)
        sum += v.axles[j].bw;
    const float mean = sum / static_cast<float>(members.size());
    ORV_Vehicle copy = v;
    for (const unsigned j : members)
        copy.axles[j].bw = mean;
    copy.flags |= kEdited;
    return Result::done(std::move(copy));
}

Result step_weight(const ORV_Vehicle& v, unsigned i, float step)
{
    const ORV_Axle& axle = v.axles[i];
    if (axle.cw == 0)
        return Result::refused("The selected axle does not have a calibrated weight");
    const float delta = 9.81f * axle.bw / axle.cw * step;
    ORV_Vehicle copy = v;
    const bool below_zero = axle.bw + delta < 0;
    copy.axles[i].bw += delta;
    copy.flags |= kEdited;
    return Result::done(std::move(copy), below_zero);
}

Result drag_axles(const ORV_Vehicle& v, unsigned i, float at, Reach reach, const Rules& rules)
{
    if (i == 0 && !rules.first_axle_editable)
        return Result::refused(kFirstAxleMoved);
    ORV_Vehicle copy = v;
    const float dt = at - copy.axles[i].t();
    for (unsigned j = 0; j < copy.axles.size(); ++j)
        if (InReach(copy, i, j, reach))
            copy.axles[j].t0 += dt;
    return Checked(std::move(copy), rules, kEdited | FirstAxleFlag(i));
}

Result scale_weights(const ORV_Vehicle& v, const ORV_Vehicle& original, unsigned i, float factor, Reach reach)
{
    // A press at the value 0 gives no factor to scale by.
    if (!std::isfinite(factor))
        return Result::refused("No data");
    ORV_Vehicle copy = v;
    for (unsigned j = 0; j < copy.axles.size() && j < original.axles.size(); ++j)
        if (InReach(copy, i, j, reach))
            copy.axles[j].bw = original.axles[j].bw * factor;
    copy.flags = (copy.flags | kEdited) & ~0x80u;
    return Result::done(std::move(copy));
}

} // namespace axle_edits
