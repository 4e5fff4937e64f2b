#include "orv/orv_reconstruct.h"

#include <cmath>
#include <iterator>
#include <stdexcept>

#include "orv/orv_conf.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

namespace keys = orv_keys::reconstruct;

// ---- ORV_Reconstruct_Item -------------------------------------------------------------

ORV_Reconstruct_Item::ORV_Reconstruct_Item() = default;

ORV_Reconstruct_Item::ORV_Reconstruct_Item(const ORV_Conf& conf_, const unsigned& number) { conf(conf_, number); }

ORV_Reconstruct_Item::~ORV_Reconstruct_Item() = default;

void ORV_Reconstruct_Item::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, min_axle_distance);
    ::marshal(cdr, max_axle_distance);
    ::marshal(cdr, rules);
    ::marshal(cdr, force);
}

void ORV_Reconstruct_Item::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, min_axle_distance, version);
    ::demarshal(cdr, max_axle_distance, version);
    rules.clear();
    ::demarshal(cdr, rules, version);
    if (version > 13)
        ::demarshal(cdr, force, version);
}

void ORV_Reconstruct_Item::conf(const ORV_Conf& conf, const unsigned& number)
{
    const char* const failure = "ORV_Reconstruct_Item::conf(const ORV_Conf&, const unsigned&)";
    const std::string section = keys::item_prefix + std::to_string(number);

    ORV_Reconstruct_Item item;
    const ParseLine minima(conf.getString(section, keys::min_axle_distance_m, ""), ",");
    const ParseLine maxima(conf.getString(section, keys::max_axle_distance_m, ""), ",");
    if (minima.size() != maxima.size())
        ORV_THROW(std::invalid_argument, failure);
    for (size_t i = 0; i < minima.size(); ++i) {
        item.min_axle_distance.push_back(Convert::str2float(minima.tokens()[i]));
        item.max_axle_distance.push_back(Convert::str2float(maxima.tokens()[i]));
    }
    item.force = conf.getBool(section, keys::force);
    for (const std::string& key : conf.keys(section)) {
        if (!Convert::regex_match(key, keys::rule_regex))
            continue;
        Reconstruct_Rule rule;
        const ParseLine steps(conf.getString(section, key), ";");
        for (const std::string& step : steps.tokens()) {
            const ParseLine parts(step, ",");
            rule.emplace_back(parts.getInt(0), parts.getFloat(1));
        }
        item.rules.push_back(std::move(rule));
    }
    if (item.force && item.rules.size() != 1)
        ORV_THROW(std::invalid_argument, failure);

    min_axle_distance = std::move(item.min_axle_distance);
    max_axle_distance = std::move(item.max_axle_distance);
    force = item.force;
    rules = std::move(item.rules);
}

std::vector<ORV_Vehicle> ORV_Reconstruct_Item::apply(const ORV_Vehicle& vehicle, const ORV_Vehicle_Classes& classes,
                                                     const unsigned& sampling_rate, bool& forced, bool& stop) const
{
    stop = false;
    const std::vector<float>& distances = vehicle.axle_distance;
    if (distances.size() != min_axle_distance.size() || max_axle_distance.size() != min_axle_distance.size())
        return {};
    for (size_t i = 0; i < distances.size(); ++i)
        if (distances[i] < min_axle_distance[i] || distances[i] > max_axle_distance[i])
            return {};

    std::vector<ORV_Vehicle> candidates;
    for (const Reconstruct_Rule& rule : rules) {
        ORV_Vehicle candidate(vehicle);
        for (const auto& [axle, distance] : rule) {
            const int64_t place = static_cast<int64_t>(std::fabs(static_cast<double>(axle))) - 1;
            const double speed = std::fabs(static_cast<double>(candidate.v()));
            // No such axle, or a vehicle that does not move: no step can be taken.
            if (place < 0 || place >= static_cast<int64_t>(candidate.axles.size()) || speed == 0.0) {
                stop = true;
                return {};
            }
            auto it = candidate.axles.begin() + place;
            if (axle > 0) {
                const ORV_Axle copy = *it;
                it = candidate.axles.insert(distance > 0 ? std::next(it) : it, copy);
            }
            it->t0 = static_cast<float>(it->t0 + sampling_rate * static_cast<double>(distance) / speed);
        }
        candidate.calc_axle_distances();
        candidate.subclass = classes.classify(candidate.axle_distance);
        candidate.groups = classes.groups(candidate.axle_distance);
        candidates.push_back(std::move(candidate));
    }
    forced = force;
    return candidates;
}

// ---- ORV_Reconstruct ------------------------------------------------------------------

ORV_Reconstruct::ORV_Reconstruct() = default;

ORV_Reconstruct::ORV_Reconstruct(const ORV_Conf& conf_) { conf(conf_); }

ORV_Reconstruct::~ORV_Reconstruct() = default;

void ORV_Reconstruct::marshal(ACE_OutputCDR& cdr) const { ::marshal(cdr, items); }

void ORV_Reconstruct::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    items.clear();
    ::demarshal(cdr, items, version);
}

void ORV_Reconstruct::conf(const ORV_Conf& conf)
{
    std::vector<ORV_Reconstruct_Item> read;
    for (const std::string& section : conf.sections()) {
        if (!Convert::regex_match(section, keys::item_regex))
            continue;
        const ParseLine name(section, keys::item_separators);
        read.emplace_back(conf, name.getUnsigned(0));
    }
    items = std::move(read);
}

ORV_Reconstruct::Result ORV_Reconstruct::apply(const ORV_Vehicle& vehicle, const ORV_Vehicle_Classes& classes,
                                               const unsigned& sampling_rate, const bool& keep_unchanged) const
{
    Result result{{}, {false, false}};
    bool forced = false;
    for (const ORV_Reconstruct_Item& item : items) {
        bool stop = false;
        std::vector<ORV_Vehicle> candidates = item.apply(vehicle, classes, sampling_rate, forced, stop);
        if (stop)
            return {{}, {false, true}};
        std::move(candidates.begin(), candidates.end(), std::back_inserter(result.first));
    }
    if (!forced && keep_unchanged)
        result.first.push_back(vehicle);
    if (forced && result.first.size() > 2)
        return {{}, {false, true}};
    result.second.first = forced;
    return result;
}
