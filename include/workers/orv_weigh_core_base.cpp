#include "workers/orv_weigh_core_base.h"

#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_oru.h"
#include "orv/orv_reconstruct.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/convert.h"

#include <cmath>
#include <sstream>

std::vector<float> vector_abs(const std::vector<float>& v)
{
    std::vector<float> a(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = std::fabs(v[i]);
    return a;
}

float trapezoid_integral(const std::vector<float>& v, const float& dx)
{
    if (v.size() < 2)
        return 0.0f;
    float sum = v.front() / 2.0f;
    for (size_t i = 1; i + 1 < v.size(); ++i)
        sum += v[i];
    sum += v.back() / 2.0f;
    return sum * dx;
}

float sum_values(const std::map<unsigned, float>& values)
{
    float sum = 0.0f;
    for (const auto& [key, value] : values)
        sum += value;
    return sum;
}

std::string join_values(const std::map<unsigned, float>& values, const std::string& separator)
{
    std::ostringstream out;
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first)
            out << separator;
        out << value;
        first = false;
    }
    return out.str();
}

std::string groups_of(const std::vector<ORV_Vehicle>& list)
{
    std::string text;
    for (size_t i = 0; i < list.size(); ++i)
        text += (i ? " " : "") + list[i].groups;
    return text;
}

long long percent_change(const float& cs, const float& ref)
{
    if (ref == 0.0f)
        return 0;
    return static_cast<long long>(std::trunc((static_cast<long double>(cs) - ref) * 100.0L / ref));
}

ORV_Weigh_Core_Base::ORV_Weigh_Core_Base(const std::string& module_name, const std::string& chain_name,
                                         const std::string& class_name, const Options& options)
    : ORV_Core_Base(module_name, chain_name), class_name_(class_name), options_(options)
{
}

ORV_Weigh_Core_Base::~ORV_Weigh_Core_Base() = default;

std::string ORV_Weigh_Core_Base::signature(const std::string& operation) const
{
    return class_name_ + "::" + operation + "()";
}

void ORV_Weigh_Core_Base::take_il(const ORV_Object& object, const std::string& base, const std::string& lane_pattern,
                                  const std::string& lane_strip_pattern)
{
    const auto* line = dynamic_cast<const ORV_IL*>(&object);
    if (line == nullptr)
        return;
    const std::string name = object_file_name(&object);
    if (name == base + "." + ORV_IL::static_class_name())
        default_il = std::make_unique<ORV_IL>(*line);
    std::vector<std::string> groups;
    if (Convert::regex_groups(name, lane_pattern, groups) && groups.size() == 2)
        lane_ils[Convert::str2unsigned(groups[1]) - 1] = std::make_unique<ORV_IL>(*line);
    groups.clear();
    if (options_.lane_strip_ils && Convert::regex_groups(name, lane_strip_pattern, groups) && groups.size() == 3)
        lane_strip_ils[Convert::str2unsigned(groups[1]) - 1][Convert::str2unsigned(groups[2]) - 1] =
            std::make_unique<ORV_IL>(*line);
}

ORV_Core_Base::Entry ORV_Weigh_Core_Base::entry()
{
    const std::string il = ORV_IL::static_class_name();
    const std::string base = base_name();
    const std::string quoted = std::string("(").append(Convert::regex_quote(base)).append(")");
    const std::string lane_pattern = quoted + "_(\\d+)\\." + il;
    const std::string lane_strip_pattern = quoted + "_(\\d+)_(\\d+)\\." + il;
    const auto conf_kind = [](const std::string& file, std::function<void(const ORV_Conf&)> load) {
        return Conf_Kind{ORV_Conf::static_class_name(), file, [load](ORV_Object& object) {
                             if (const auto* c = dynamic_cast<const ORV_Conf*>(&object))
                                 load(*c);
                         }};
    };
    Entry description{.class_name = class_name_,
                      .needs = Needs::event,
                      .requirements = {conf_required([this] { return configured(); })}};
    description.passes.push_back({{il, "", [=, this](ORV_Object& object) {
                                       take_il(object, base, lane_pattern, lane_strip_pattern);
                                   }}});
    description.passes.push_back({conf_kind("mp_factors.conf", [this](const ORV_Conf& c) { load_mp_factors(c); })});
    if (options_.mp_time_factors)
        description.passes.push_back(
            {conf_kind("mp_time_factors.conf", [this](const ORV_Conf& c) { load_mp_time_factors(c); })});
    description.passes.push_back(
        {conf_kind("vehicle_classes.conf", [this](const ORV_Conf& c) { load_vehicle_classes(c); }),
         conf_kind("reconstruct.conf", [this](const ORV_Conf& c) { load_reconstruct(c); }),
         Conf_Kind{ORV_Distributions::static_class_name(), base + "." + ORV_Distributions::static_class_name(),
                   [this](ORV_Object& object) {
                       if (const auto* d = dynamic_cast<const ORV_Distributions*>(&object))
                           load_dists(*d);
                   }},
         conf_kind("strips.conf", [this](const ORV_Conf& c) { load_strip_channels(c); })});
    description.passes.push_back(
        {conf_kind(base + "." + ORV_Conf::static_class_name(), [this](const ORV_Conf& c) { load_conf(c); })});
    return description;
}

int ORV_Weigh_Core_Base::work(ORV_Object*)
{
    return process_event();
}

int ORV_Weigh_Core_Base::load_vehicle_classes(const ORV_Conf& c)
{
    return load_vehicle_classes_owned(c, vehicle_classes);
}

int ORV_Weigh_Core_Base::load_reconstruct(const ORV_Conf& c)
{
    reconstruct.reset();
    try {
        reconstruct = std::make_unique<ORV_Reconstruct>(c);
    } catch (...) {
        // Reported by the event when reconstruction is enabled.
    }
    return 0;
}

int ORV_Weigh_Core_Base::load_dists(const ORV_Distributions& d)
{
    dists = std::make_unique<ORV_Distributions>(d);
    return 0;
}

int ORV_Weigh_Core_Base::load_mp_factors(const ORV_Conf& c)
{
    try {
        mp_factors.conf(c);
    } catch (...) {
        mp_factors = ORV_MP_Factors();
        log(orv_log::info, signature(weigh_log::load_mp_factors), "Problems in conf, will not use MP factors", false);
    }
    return 0;
}

int ORV_Weigh_Core_Base::load_mp_time_factors(const ORV_Conf& c)
{
    try {
        mp_time_factors.conf(c);
    } catch (...) {
        mp_time_factors = ORV_MP_Time_Factors();
        log(orv_log::info, signature(weigh_log::load_mp_time_factors), "Problems in conf, will not use MP time factors",
            false);
    }
    return 0;
}

int ORV_Weigh_Core_Base::load_strip_channels(const ORV_Conf& c)
{
    try {
        strips.conf(c);
    } catch (...) {
        strips = ORV_Strip_Channels();
        log(orv_log::info, signature(weigh_log::load_strip_channels), "Problems in conf, will not use strips factors",
            false);
    }
    return 0;
}

void ORV_Weigh_Core_Base::read_channels_and_autogroup(Conf_Reader& r)
{
    const std::vector<unsigned> listed = r.get_unsigned_vector("global", "channels");
    // A weighing without channels has nothing to sum.
    if (listed.empty())
        r.refuse(missing_value("global", "channels"));
    channels.clear();
    for (const unsigned ch : listed)
        channels.insert(ch - 1);
    autogroup = r.conf.getFloat("global", "autogroup__m", 0.0f);
}

void ORV_Weigh_Core_Base::read_default_il(Conf_Reader& r)
{
    if (default_il)
        return;
    const float xL = r.get_float("default_il", "xL__m");
    const float xR = r.get_float("default_il", "xR__m");
    const ORV_IL d;
    default_il = std::make_unique<ORV_IL>(xL, std::set<float>{}, d.peak(), std::set<float>{}, xL + (xR - xL), 0.01f,
                                          d.peak_width, d.options, d.interp_method, d.left_derivative,
                                          d.right_derivative);
}

void ORV_Weigh_Core_Base::read_reconstruction(Conf_Reader& r)
{
    reconstruction_enabled = r.conf.getBool("global", "reconstruction_enabled", false);
    reconstruction_disables_autogroup = r.conf.getBool("global", "reconstruction_disables_autogroup", false);
    reconstruction_min_cs_improvement =
        static_cast<float>(r.conf.getFloat("global", "reconstruction_min_cs_improvement__%", 0.0f) * 0.01);
}

void ORV_Weigh_Core_Base::read_local_trend(Conf_Reader& r)
{
    subtract_local_linear_trend_enabled = r.conf.getBool("global", "subtract_local_linear_trend_enabled", false);
    if (subtract_local_linear_trend_enabled)
        subtract_local_linear_trend = r.get_float("global", "subtract_local_linear_trend__s");
}

void ORV_Weigh_Core_Base::read_trends(Conf_Reader& r)
{
    subtract_linear_trend_max_delta =
        static_cast<float>(r.conf.getFloat("global", "subtract_linear_trend_max_delta__%", 0.0f) * 0.01);
    read_local_trend(r);
    subtract_global_linear_trend_enabled = r.conf.getBool("global", "subtract_global_linear_trend_enabled", false);
    if (subtract_global_linear_trend_enabled)
        subtract_global_linear_trend = r.get_float("global", "subtract_global_linear_trend__s");
}

void ORV_Weigh_Core_Base::use_single_strip()
{
    number_of_strips = 1;
    strips.single_strip(channels);
    strip_factors = {{1.0f}};
}

void ORV_Weigh_Core_Base::count_strips(const std::string& sig)
{
    if (strips.channels() != channels) {
        log(orv_log::info, sig, "Mismatched channels for strips and no strips in conf, will not use strips", false);
        number_of_strips = 1;
    } else {
        number_of_strips = static_cast<unsigned>(strips.strips.size());
    }
}

void ORV_Weigh_Core_Base::strip_factors_from_dists(const std::string& sig)
{
    if (number_of_strips > 1) {
        try {
            strip_factors = dists->strip_factors(strips, mp_factors);
        } catch (const std::invalid_argument&) {
            log(orv_log::info, sig, "Missing distribution for at least one lane, will not use strips", false);
            number_of_strips = 1;
        }
    }
    if (number_of_strips <= 1)
        use_single_strip();
}

std::string ORV_Weigh_Core_Base::run_name(const unsigned& n) const
{
    return base_name() + "." + (n < 10 ? "0" : "") + Convert::unsigned2str(n, 0);
}

void ORV_Weigh_Core_Base::remove_own_blocks(ORV_Event& event) const
{
    const std::string pattern = Convert::regex_quote(base_name());
    for (auto it = event.diagnostics.begin(); it != event.diagnostics.end();)
        it = Convert::regex_match(it->first, pattern) ? event.diagnostics.erase(it) : std::next(it);
}

const ORV_IL* ORV_Weigh_Core_Base::il_for(const unsigned& lane, const unsigned& strip) const
{
    if (const auto l = lane_strip_ils.find(lane); l != lane_strip_ils.end())
        if (const auto s = l->second.find(strip); s != l->second.end())
            return s->second.get();
    if (const auto l = lane_ils.find(lane); l != lane_ils.end())
        return l->second.get();
    return default_il.get();
}
