#include "orv/orv_vehicle_classes.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

namespace keys = orv_keys::vehicle_classes;

// ---------------------------------------------------------------------------
// ORV_Vehicle_Class

ORV_Vehicle_Class::ORV_Vehicle_Class() = default;

ORV_Vehicle_Class::ORV_Vehicle_Class(const ORV_Conf& c, const unsigned& subclass)
{
    conf(c, subclass);
}

ORV_Vehicle_Class::~ORV_Vehicle_Class() = default;

void ORV_Vehicle_Class::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, subclass_);
    ::marshal(cdr, category_);
    ::marshal(cdr, max_gvw_);
    ::marshal(cdr, upper_gvw_limit_);
    ::marshal(cdr, up_to_);
    ::marshal(cdr, lower_gvw_limit_);
    ::marshal(cdr, down_to_);
    ::marshal(cdr, min_axle_distances_);
    ::marshal(cdr, max_axle_distances_);
    ::marshal(cdr, group_ratios_);
    ::marshal(cdr, axle_groups_);
}

void ORV_Vehicle_Class::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, subclass_, version);
    ::demarshal(cdr, category_, version);
    ::demarshal(cdr, max_gvw_, version);
    ::demarshal(cdr, upper_gvw_limit_, version);
    ::demarshal(cdr, up_to_, version);
    ::demarshal(cdr, lower_gvw_limit_, version);
    ::demarshal(cdr, down_to_, version);
    ::demarshal(cdr, min_axle_distances_, version);
    ::demarshal(cdr, max_axle_distances_, version);
    ::demarshal(cdr, group_ratios_, version);
    ::demarshal(cdr, axle_groups_, version);
}

void ORV_Vehicle_Class::conf(const ORV_Conf& c, const unsigned& subclass)
{
    const std::string section = keys::subclass_prefix + Convert::unsigned2str(subclass, 0);
    subclass_ = subclass;
    category_ = c.getUnsigned(section, keys::category);
    max_gvw_ = c.getFloat(section, keys::max_GVW_kN);
    upper_gvw_limit_ = c.exists(section, keys::upper_GVW_limit_kN) ? c.getFloat(section, keys::upper_GVW_limit_kN) : 0.0f;
    up_to_ = c.exists(section, keys::reclassify_up_to_subclass)
                 ? c.getUnsigned(section, keys::reclassify_up_to_subclass)
                 : 0u;
    lower_gvw_limit_ = c.exists(section, keys::lower_GVW_limit_kN) ? c.getFloat(section, keys::lower_GVW_limit_kN) : 0.0f;
    down_to_ = c.exists(section, keys::reclassify_down_to_subclass)
                   ? c.getUnsigned(section, keys::reclassify_down_to_subclass)
                   : 0u;
    min_axle_distances_.clear();
    max_axle_distances_.clear();
    group_ratios_.clear();
    axle_groups_.clear();

    const unsigned n = c.getUnsigned(section, keys::number_of_axles);
    if (n == 1)
        return;

    const ParseLine min_d(c.getString(section, keys::subclass_min_axle_distance_m), ",", 0, true);
    const ParseLine max_d(c.getString(section, keys::subclass_max_axle_distance_m), ",", 0, true);
    if (min_d.size() != max_d.size() || min_d.size() != static_cast<size_t>(n) - 1)
        ORV_THROW(std::invalid_argument, "ORV_Vehicle_Class::conf(const ORV_Conf&, const unsigned&)");
    for (size_t i = 0; i < min_d.size(); ++i) {
        min_axle_distances_.push_back(Convert::str2float(min_d[i]));
        max_axle_distances_.push_back(Convert::str2float(max_d[i]));
    }

    for (unsigned g = 1; g <= n; ++g) {
        for (unsigned k = 2; k <= n; ++k) {
            const std::string key = keys::group + Convert::unsigned2str(g, 0) + "_ratio" +
                                    Convert::unsigned2str(k, 0) + "__%";
            if (c.exists(section, key))
                group_ratios_[g - 1][k - 1] = c.getUnsigned(section, key);
        }
    }

    const ParseLine groups(c.getString(section, keys::max_axle_weight_kN), ";", 0, true);
    for (const std::string& group : groups.tokens()) {
        const ParseLine parts(group, ",", 0, true);
        if (parts.size() != 2)
            ORV_THROW(std::invalid_argument, "");
        const ParseLine indexes(parts[0], "+", 0, true);
        axle_groups_.insert(Axle_Group(indexes.getUnsignedSet(false), Convert::str2float(parts[1])));
    }
}

unsigned ORV_Vehicle_Class::number_of_axles() const
{
    return static_cast<unsigned>(min_axle_distances_.size()) + 1;
}

bool ORV_Vehicle_Class::matches(const std::vector<float>& d) const
{
    if (d.size() != min_axle_distances_.size() || d.size() != max_axle_distances_.size())
        return false;
    for (size_t i = 0; i < d.size(); ++i) {
        if (!(min_axle_distances_[i] <= d[i] && d[i] <= max_axle_distances_[i]))
            return false;
    }
    return true;
}

float ORV_Vehicle_Class::shortest_axle_distance() const
{
    if (min_axle_distances_.empty())
        return 0.0f;
    return *std::min_element(min_axle_distances_.begin(), min_axle_distances_.end());
}

float ORV_Vehicle_Class::longest_axle_distance() const
{
    if (max_axle_distances_.empty())
        return 0.0f;
    return *std::max_element(max_axle_distances_.begin(), max_axle_distances_.end());
}

bool ORV_Vehicle_Class::exceeds_max_gvw(const float& gvw) const
{
    return max_gvw_ != 0.0f && gvw > max_gvw_;
}

std::set<unsigned> ORV_Vehicle_Class::overloaded_groups(const std::vector<float>& w) const
{
    std::set<unsigned> result;
    for (const auto& [indexes, limit] : axle_groups_) {
        float sum = 0;
        for (const unsigned i : indexes) {
            if (i >= w.size())
                return {};
            sum += w[i];
        }
        if (sum > limit)
            result.insert(indexes.begin(), indexes.end());
    }
    return result;
}

// ---------------------------------------------------------------------------
// ORV_Vehicle_Classes

ORV_Vehicle_Classes::ORV_Vehicle_Classes() = default;

ORV_Vehicle_Classes::~ORV_Vehicle_Classes() = default;

void ORV_Vehicle_Classes::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, classes_);
    ::marshal(cdr, group_distance_);
    ::marshal(cdr, preset_max_distance_);
    ::marshal(cdr, preset_min_distance_);
    ::marshal(cdr, max_distance_);
    ::marshal(cdr, min_distance_);
    ::marshal(cdr, unclassified_subclass_);
    ::marshal(cdr, country_code_);
}

void ORV_Vehicle_Classes::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, classes_, version);
    ::demarshal(cdr, group_distance_, version);
    ::demarshal(cdr, preset_max_distance_, version);
    ::demarshal(cdr, preset_min_distance_, version);
    ::demarshal(cdr, max_distance_, version);
    ::demarshal(cdr, min_distance_, version);
    ::demarshal(cdr, unclassified_subclass_, version);
    ::demarshal(cdr, country_code_, version);
    computed_group_distance_ = 0;
}

void ORV_Vehicle_Classes::conf(const ORV_Conf& c)
{
    classes_.clear();
    computed_group_distance_ = 0;
    group_distance_ = c.getFloat(keys::classes, keys::group_max_distance_m, 1.75f);
    max_distance_ = c.getFloat(keys::classes, keys::classes_max_axle_distance_m, 0.0f);
    min_distance_ = c.getFloat(keys::classes, keys::classes_min_axle_distance_m, 0.0f);
    unclassified_subclass_ = c.getUnsigned(keys::classes, keys::unclassified_vehicle_subclass, 140u);
    country_code_ = c.getString(keys::classes, keys::country_code, std::string());

    for (const std::string& section : c.sections()) {
        if (!Convert::regex_match(section, keys::subclass_regex))
            continue;
        const unsigned number = ParseLine(section, keys::subclass_separators, 0, true).getUnsigned(0);
        classes_.insert_or_assign(number, ORV_Vehicle_Class(c, number));
    }
}

ORV_Vehicle_Class& ORV_Vehicle_Classes::operator[](const unsigned& subclass)
{
    const auto it = classes_.find(subclass);
    if (it == classes_.end())
        ORV_THROW(std::out_of_range, "ORV_Vehicle_Class& ORV_Vehicle_Classes::operator[](const unsigned&)");
    return it->second;
}

const ORV_Vehicle_Class& ORV_Vehicle_Classes::operator[](const unsigned& subclass) const
{
    return const_cast<ORV_Vehicle_Classes&>(*this)[subclass];
}

bool ORV_Vehicle_Classes::has_subclass(const unsigned& subclass) const
{
    return classes_.count(subclass) != 0;
}

bool ORV_Vehicle_Classes::has_single_axle_class() const
{
    return std::any_of(classes_.begin(), classes_.end(),
                       [](const auto& entry) { return entry.second.number_of_axles() == 1; });
}

unsigned ORV_Vehicle_Classes::classify(const std::vector<float>& d) const
{
    for (const auto& [number, cls] : classes_) {
        if (cls.matches(d))
            return cls.subclass();
    }
    return unclassified_subclass_;
}

unsigned ORV_Vehicle_Classes::classify(const ORV_Vehicle& vehicle) const
{
    return classify(vehicle.axle_distance);
}

std::string ORV_Vehicle_Classes::groups(const std::vector<float>& d) const
{
    std::string result;
    const auto close = [&result](size_t count) {
        result += static_cast<char>(count < 10 ? '0' + count : 'A' + (count - 10));
    };
    size_t count = 1;
    for (const float spacing : d) {
        if (spacing <= group_distance_) {
            ++count;
        } else {
            close(count);
            count = 1;
        }
    }
    close(count);
    return result;
}

std::string ORV_Vehicle_Classes::groups(const ORV_Vehicle& vehicle) const
{
    return groups(vehicle.axle_distance);
}

float ORV_Vehicle_Classes::max_axle_distance() const
{
    if (max_distance_ != 0.0f)
        return max_distance_;
    if (preset_max_distance_ != 0.0f)
        return max_distance_ = preset_max_distance_;
    if (classes_.empty())
        return 0.0f;
    float longest = classes_.begin()->second.longest_axle_distance();
    for (const auto& [number, cls] : classes_)
        longest = std::max(longest, cls.longest_axle_distance());
    return max_distance_ = longest;
}

float ORV_Vehicle_Classes::smallest_class_distance() const
{
    float shortest = FLT_MAX;
    for (const auto& [number, cls] : classes_) {
        const float d = cls.shortest_axle_distance();
        if (d != 0.0f && d < shortest)
            shortest = d;
    }
    return shortest;
}

float ORV_Vehicle_Classes::min_axle_distance() const
{
    if (min_distance_ != 0.0f)
        return min_distance_;
    if (preset_min_distance_ != 0.0f)
        return min_distance_ = preset_min_distance_;
    if (classes_.empty())
        return 0.0f;
    return min_distance_ = smallest_class_distance();
}

float ORV_Vehicle_Classes::group_max_distance() const
{
    if (group_distance_ != 0.0f)
        return group_distance_;
    if (computed_group_distance_ != 0.0f)
        return computed_group_distance_;
    if (classes_.empty())
        return 0.0f;
    return computed_group_distance_ = smallest_class_distance();
}

unsigned ORV_Vehicle_Classes::reclassify(ORV_Vehicle& vehicle) const
{
    const float gvw = vehicle.gvw();
    unsigned steps = 0;
    while (steps < 8) {
        const auto it = classes_.find(vehicle.subclass);
        if (it == classes_.end())
            break;
        const ORV_Vehicle_Class& cls = it->second;
        if (cls.upper_GVW_limit() != 0.0f && cls.reclassify_up_to() != 0 && gvw > cls.upper_GVW_limit())
            vehicle.subclass = cls.reclassify_up_to();
        else if (cls.lower_GVW_limit() != 0.0f && cls.reclassify_down_to() != 0 && gvw < cls.lower_GVW_limit())
            vehicle.subclass = cls.reclassify_down_to();
        else
            break;
        vehicle.flags |= vehicle_flag::reclassified;
        ++steps;
    }
    return steps;
}
