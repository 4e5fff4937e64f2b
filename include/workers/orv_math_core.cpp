#include "workers/orv_math_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_oru.h"
#include "orv/orv_temp_and_volt.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/vectorutils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const char* const process_oru_signature = "ORV_Math_Core::process_oru()";
const char* const process_event_signature = "ORV_Math_Core::process_event()";
const char* const write_stats_signature = "ORV_Math_Core::write_stats()";

const char* const global = "global";

// The channels a multiply_all section multiplies: indexes 0 to 63.
constexpr unsigned multiply_all_channels = 64;

enum class Section_Kind { invert, multiply, multiply_all, relabel, rms, write_stats, global, unknown };

// The kind of a section by its name; the first pattern that matches wins.
Section_Kind section_kind(const std::string& name)
{
    static const std::pair<const char*, Section_Kind> patterns[] = {
        {"^\\d+_invert$", Section_Kind::invert},
        {"^\\d+_multiply$", Section_Kind::multiply},
        {"^\\d+_multiply_all$", Section_Kind::multiply_all},
        {"^\\d+_relabel$", Section_Kind::relabel},
        {"^\\d+_rms$", Section_Kind::rms},
        {"^\\d+_write_stats$", Section_Kind::write_stats},
    };
    if (name == global)
        return Section_Kind::global;
    for (const auto& [pattern, kind] : patterns)
        if (Convert::regex_match(name, pattern))
            return kind;
    return Section_Kind::unknown;
}

// The statistics kinds of a write_stats section, in the order their lines are made.
const char* const stats_kinds[] = {"invalid_channels", "maxminavg", "offset", "delta"};

bool is_stats_kind(const std::string& kind)
{
    for (const char* k : stats_kinds)
        if (kind == k)
            return true;
    return false;
}

// The channel index of a key "ch<N>_<suffix>" (N - 1); false for another key.
bool channel_key(const std::string& key, const char* pattern, unsigned& index)
{
    std::vector<std::string> groups;
    if (!Convert::regex_groups(key, pattern, groups) || groups.empty())
        return false;
    index = Convert::str2unsigned(groups[0]) - 1u;
    return true;
}

std::string time_text(const Timestamp& t, const bool& iso)
{
    if (iso)
        return t.date_time_string("-", "T", ":", true, ".") + "Z";
    return t.date_time_string(",", true);
}

} // namespace

ORV_Math_Core::ORV_Math_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Math_Core::~ORV_Math_Core() = default;

int ORV_Math_Core::process_oru()
{
    ORV_Object* const data = configured_data_conf_first([this](ORV_Conf& c) { conf = c.copy(); },
                                                        [this] { return conf != nullptr; }, process_oru_signature);
    if (!data)
        return 0;
    return process_event();
}

int ORV_Math_Core::process_event()
{
    if (!conf)
        return 0;
    const ORV_Conf& c = *conf;
    for (const std::string& s : c.sections()) {
        int result = 0;
        switch (section_kind(s)) {
        case Section_Kind::invert: {
            std::vector<unsigned> channels;
            try {
                const ParseLine tokens(c.getString(s, "channels"));
                for (size_t i = 0; i < tokens.size(); ++i)
                    channels.push_back(tokens.getUnsigned(i) - 1u);
            } catch (const std::exception&) {
                log(orv_log::error, process_event_signature, missing_value(s, "channels"), true);
                continue;
            }
            result = invert(channels);
            break;
        }
        case Section_Kind::multiply: {
            std::map<unsigned, float> factors;
            for (const std::string& k : c.keys(s)) {
                unsigned index = 0;
                if (!channel_key(k, "^ch(\\d+)_factor$", index))
                    continue;
                try {
                    factors[index] = c.getFloat(s, k);
                } catch (const std::exception&) {
                    log(orv_log::error, process_event_signature, missing_value(s, k), true);
                }
            }
            result = multiply(factors, c.getBool(s, "remove_offset", true));
            break;
        }
        case Section_Kind::multiply_all: {
            float factor = 0.0f;
            try {
                factor = c.getFloat(s, "factor");
            } catch (const std::exception&) {
                log(orv_log::error, process_event_signature, missing_value(s, "factor"), true);
                continue;
            }
            std::map<unsigned, float> factors;
            for (unsigned i = 0; i < multiply_all_channels; ++i)
                factors[i] = factor;
            result = multiply(factors, c.getBool(s, "remove_offset", true));
            break;
        }
        case Section_Kind::relabel: {
            std::map<unsigned, std::string> labels;
            for (const std::string& k : c.keys(s)) {
                unsigned index = 0;
                if (channel_key(k, "^ch(\\d+)_label$", index))
                    labels[index] = c.getString(s, k);
            }
            result = relabel(labels, c.getBool(s, "clear_all", false));
            break;
        }
        case Section_Kind::rms:
            result = write_stats();
            break;
        case Section_Kind::write_stats: {
            const bool iso = c.getBool(s, "iso_timestamp", false);
            for (const char* kind : stats_kinds) {
                if (c.getBool(s, kind, false) && write_stats(kind, iso) == -1)
                    return -1;
            }
            break;
        }
        case Section_Kind::global:
            break;
        case Section_Kind::unknown:
            log(orv_log::error, process_oru_signature, "Invalid section '" + s + "' in conf", true);
            break;
        }
        if (result == -1)
            return -1;
    }
    return save_table();
}

int ORV_Math_Core::save_table()
{
    const ORV_Conf& c = *conf;
    if (!c.getBool(global, "save_tsv", false))
        return 0;
    const ORV_ACQ_Data* const data = find_data(process_event_signature);
    if (!data)
        return -1;
    // A step of 0 would make no progress through the block: it counts as one sample.
    const unsigned step = std::max(1u, c.getUnsigned(global, "tsv_downsample", 1u));
    auto text = std::make_unique<ORV_TXT>(data->text_table(0, false, false, false, true, true, step));
    text->set_filename(Convert::strip_extension(oru()->data()->filename()));
    oru()->put(oru_tag::save, std::move(text));
    return 0;
}

ORV_ACQ_Data* ORV_Math_Core::find_data(const std::string& signature)
{
    ORV_ACQ_Data* const data = acq_data_of(oru()->data());
    if (!data)
        log(orv_log::error, signature, "Invalid data", true);
    return data;
}

int ORV_Math_Core::invert(const std::vector<unsigned>& channels)
{
    ORV_ACQ_Data* const data = find_data("ORV_Math_Core::invert()");
    if (!data)
        return -1;
    for (const unsigned c : channels) {
        if (c >= data->number_of_analogue_channels())
            continue;
        ORV_ACQ_Analogue_Data& channel = data->a(c);
        const float off = channel.offset(0);
        std::vector<float> samples = channel.v(false);
        for (float& x : samples)
            x = (x - off) * -1.0f + off;
        channel.v(samples);
        channel.set_description(std::string("-").append(channel.description()));
    }
    return 0;
}

int ORV_Math_Core::multiply(const std::map<unsigned, float>& factors, const bool& remove_offset)
{
    ORV_ACQ_Data* const data = find_data("ORV_Math_Core::multiply()");
    if (!data)
        return -1;
    for (unsigned i = 0; i < data->number_of_analogue_channels(); ++i) {
        const auto entry = factors.find(i);
        if (entry == factors.end())
            continue;
        const float f = entry->second;
        ORV_ACQ_Analogue_Data& channel = data->a(i);
        const float off = remove_offset ? channel.offset(0) : 0.0f;
        std::vector<float> samples = channel.v(false);
        for (float& x : samples)
            x = (x - off) * f;
        channel.v(samples);
        if (remove_offset) {
            channel.offsets().clear();
        } else {
            for (auto& [index, value] : channel.offsets())
                value *= f;
        }
    }
    return 0;
}

int ORV_Math_Core::relabel(const std::map<unsigned, std::string>& labels, const bool& clear_all)
{
    ORV_ACQ_Data* const data = find_data("ORV_Math_Core::relabel()");
    if (!data)
        return -1;
    for (unsigned i = 0; i < data->number_of_analogue_channels(); ++i) {
        if (clear_all)
            data->a(i).set_label("");
        const auto entry = labels.find(i);
        if (entry != labels.end())
            data->a(i).set_label(entry->second);
    }
    return 0;
}

int ORV_Math_Core::write_stats(const std::string& kind, const bool& iso_timestamp)
{
    ORV_ACQ_Data* const data = find_data(write_stats_signature);
    if (!data)
        return -1;
    if (!is_stats_kind(kind)) {
        log(orv_log::error, write_stats_signature, "Invalid stats mode '" + kind + "'", true);
        return -1;
    }
    const unsigned n = data->number_of_analogue_channels();
    std::vector<float> values;
    std::vector<unsigned> invalid;
    float largest_delta = 0.0f;
    unsigned largest_index = 0;
    for (unsigned i = 0; i < n; ++i) {
        ORV_ACQ_Analogue_Data& channel = data->a(i);
        if (!channel.intervals().empty())
            invalid.push_back(i + 1);
        const bool usable = channel.valid(false);
        if (kind == "maxminavg") {
            values.push_back(usable ? channel.max(false) : 0.0f);
            values.push_back(usable ? channel.min(false) : 0.0f);
            values.push_back(usable ? channel.avg(false) : 0.0f);
        } else if (kind == "delta") {
            const float delta = usable ? channel.max(false) - channel.min(false) : 0.0f;
            values.push_back(delta);
            if (usable && delta > largest_delta) {
                largest_delta = delta;
                largest_index = i;
            }
        } else if (kind == "offset") {
            values.push_back(channel.offset(0));
        }
    }
    if (kind == "delta")
        for (const std::string& name : ORV_Temp_And_Volt::temp_names())
            values.push_back(data->temp_and_volt().temp(name));

    const std::string time = time_text(oru()->data()->timestamp(), iso_timestamp);
    if (kind == "invalid_channels") {
        if (!invalid.empty())
            append_line(time + "\t" + ORV_Conf::join(invalid, "\t"), "invalid_channels");
        return 0;
    }
    std::string line = time;
    line.append("\t").append(Convert::unsigned2str(n, 0));
    if (kind == "delta")
        line.append("\t").append(Convert::unsigned2str(largest_index + 1, 0))
            .append("\t").append(Convert::float2str_g(largest_delta, 6));
    line.append("\t").append(vu::join(values, "\t"));
    append_line(line, "ALL_" + kind);
    if (invalid.empty())
        append_line(line, "VALID_" + kind);
    return 0;
}

int ORV_Math_Core::write_stats()
{
    const ORV_ACQ_Data* const data = find_data(write_stats_signature);
    if (!data)
        return -1;
    const unsigned n = data->number_of_analogue_channels();
    std::vector<float> values;
    values.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        // Over the channel's own samples: a cleared channel (none) reads 0.
        const std::vector<float> samples = data->a(i).v(false);
        double sum = 0.0;
        for (const float x : samples)
            sum += static_cast<double>(x) * x;
        values.push_back(samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples.size())));
    }
    append_line(time_text(oru()->data()->timestamp(), false) + "\t" + Convert::unsigned2str(n, 0) + "\t" +
                    vu::join(values, "\t"),
                "rms");
    return 0;
}

void ORV_Math_Core::append_line(const std::string& line, const std::string& stem)
{
    auto text = std::make_unique<ORV_TXT>(line);
    text->set_filename(stem);
    oru()->put(oru_tag::append_lines, std::move(text));
}
