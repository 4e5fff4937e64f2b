#include "orv/orv_vehicle_assembly.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "orv/orv_conf.h"
#include "orv/orv_reconstruct.h"
#include "utils/convert.h"
#include "utils/throw.h"

namespace {

// One item without distance windows (it matches the single-axle vehicles) whose rule
// moves the axle half the split distance earlier and adds a copy the distance later.
ORV_Reconstruct single_axle_split(const float& split_distance)
{
    namespace keys = orv_keys::reconstruct;
    ORV_Conf conf;
    const std::string section = keys::item_prefix + "1";
    conf.set(section, keys::rule_prefix + "1",
             "-1," + Convert::float2str_g(-split_distance * 0.5f, 6) + ";1," + Convert::float2str_g(split_distance, 6));
    conf.setBool(section, keys::force, false);
    return ORV_Reconstruct(conf);
}

} // namespace

std::pair<std::vector<ORV_Vehicle>, std::vector<std::string>>
assemble_vehicles(ORV_Event& event, const unsigned& channel, const unsigned& lane, const float& position,
                  const float& offset, const ORV_Vehicle_Classes& classes, const unsigned& max_axles,
                  const bool& force_split, const bool& split_single_axle, const float& split_distance)
{
    std::pair<std::vector<ORV_Vehicle>, std::vector<std::string>> result;
    std::vector<std::string>& messages = result.second;
    const std::string prefix = "Lane " + Convert::unsigned2str(lane + 1, 0) + ", ";

    const ORV_ACQ_Data& data = event.acq_data;
    const unsigned rate = data.sampling_rate();
    if (rate == 0)
        ORV_THROW(std::invalid_argument, "assemble_vehicles(): sampling rate 0");
    const Intervals<float>& pulses = data.d(channel).intervals();
    const float metres_per_sample = std::as_const(event.speed).speed(lane) / static_cast<float>(rate);

    // Group the pulse times by the distance between neighbouring axles.
    const float min_distance = classes.min_axle_distance();
    const float max_distance = classes.max_axle_distance();
    std::vector<std::vector<float>> groups;
    std::vector<float> open;
    for (size_t i = 0; i < pulses.size(); ++i) {
        const float t = pulses[i].l();
        if (t < 0.0f) {
            messages.push_back(prefix + "ADMP pulse before signal");
            continue;
        }
        if (open.empty()) {
            open.push_back(t);
            continue;
        }
        const float d = (t - open.back()) * metres_per_sample;
        if (d < min_distance)
            continue;
        if (d > max_distance || (force_split && open.size() == 1))
            groups.push_back(std::exchange(open, {}));
        open.push_back(t);
    }
    if (!open.empty())
        groups.push_back(std::move(open));

    const bool single_axle_class = classes.has_single_axle_class();
    std::vector<ORV_Vehicle>& vehicles = result.first;
    for (const std::vector<float>& group : groups) {
        ORV_Vehicle vehicle;
        vehicle.vehicle_timestamp = data.timestamp(static_cast<size_t>(group.front()), false);
        vehicle.lane = lane;
        for (const float t : group)
            vehicle.axles.emplace_back(t, position + offset, 0.0f, 0.0f, 0.0f, 0.0f);
        vehicle.set_v(event.speed.speed(lane), rate);
        vehicle.calc_axle_distances();
        vehicle.subclass = classes.classify(vehicle.axle_distance);
        vehicle.groups = classes.groups(vehicle.axle_distance);

        if (vehicle.axles.size() <= 1 && !single_axle_class) {
            messages.push_back(prefix + "Ignoring single axle at " + vehicle.vehicle_timestamp.time_string(":", true, "."));
            continue;
        }
        if (vehicle.axles.size() > max_axles) {
            messages.push_back(prefix + "Ignoring " + vehicle.filename() + " with more than " +
                               Convert::unsigned2str(max_axles, 0) + " axles");
            continue;
        }
        vehicle.event_timestamp = event.timestamp();
        vehicles.push_back(std::move(vehicle));
    }
    {
        // Stable order: equal vehicles keep the order they were assembled in. (The
        // standard stable sort uses a temporary buffer API that newer compilers flag.)
        std::vector<size_t> order(vehicles.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (vehicles[a] < vehicles[b])
                return true;
            if (vehicles[b] < vehicles[a])
                return false;
            return a < b;
        });
        std::vector<ORV_Vehicle> sorted;
        sorted.reserve(vehicles.size());
        for (size_t i : order)
            sorted.push_back(std::move(vehicles[i]));
        vehicles = std::move(sorted);
    }

    if (split_single_axle) {
        const ORV_Reconstruct split = single_axle_split(split_distance);
        for (ORV_Vehicle& vehicle : vehicles) {
            ORV_Reconstruct::Result candidates = split.apply(vehicle, classes, rate, false);
            if (!candidates.first.empty()) {
                vehicle = std::move(candidates.first.front());
            } else if (candidates.second.second && vehicle.v() == 0.0f) {
                messages.push_back(prefix + "Not splitting single axle at " +
                                   vehicle.vehicle_timestamp.time_string(":", true, ".") + ", speed 0");
            }
        }
    }
    return result;
}

std::vector<ORV_Vehicle> join_vehicle_pairs(const std::vector<ORV_Vehicle>& vehicles, const ORV_Vehicle_Classes& classes)
{
    std::vector<ORV_Vehicle> joined;
    joined.reserve(vehicles.size() / 2);
    for (size_t i = 0; i + 1 < vehicles.size(); i += 2) {
        const ORV_Vehicle& second = vehicles[i + 1];
        ORV_Vehicle vehicle(vehicles[i]);
        const float rcs = vehicle.rcs() + second.rcs();
        vehicle.axles.insert(vehicle.axles.end(), second.axles.begin(), second.axles.end());
        vehicle.flags |= second.flags;
        vehicle.set_rcs(rcs);
        vehicle.calc_axle_distances();
        vehicle.subclass = classes.classify(vehicle.axle_distance);
        vehicle.groups = classes.groups(vehicle.axle_distance);
        joined.push_back(std::move(vehicle));
    }
    return joined;
}

bool has_single_axle_class(const ORV_Vehicle_Classes& classes) { return classes.has_single_axle_class(); }
