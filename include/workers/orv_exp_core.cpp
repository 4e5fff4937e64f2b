#include "workers/orv_exp_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_oru.h"
#include "utils/convert.h"
#include "utils/vectorutils.h"

#include <exception>

namespace keys = orv_keys::exp_core;

namespace {

const char* const load_conf_signature = "ORV_Exp_Core::load_conf()";
const char* const weigh_amplitude_mode = "weigh_amplitude";
const char* const output_dir = "/usr/weigh_amplitude/";

std::string amplitude_text(const float& amplitude)
{
    return Convert::float2str_g(amplitude, 6);
}

// Text for the body of an HTML element.
std::string html_escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A URL safe in an unquoted attribute: every byte but letters, digits and -._~/: is
// percent-encoded.
std::string url_encoded(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/' || b == ':') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// The link to an event file: the store's full path of its translated name.
std::string event_link(const ORV_FS& store, const std::string& path)
{
    const std::string translated = store.dirname(path, true) + "/" + store.translate_filename(store.basename(path), false);
    return "file:///" + url_encoded(store.full_path(translated));
}

} // namespace

ORV_Exp_Core::ORV_Exp_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_Exp_Core::~ORV_Exp_Core() = default;

ORV_Core_Base::Entry ORV_Exp_Core::entry()
{
    // The flush message writes the lists; an event is processed with whatever channel
    // selection the core holds, configured or not.
    return {.class_name = "ORV_Exp_Core",
            .passes = {{own_conf_kind([this](ORV_Conf& c) { load_conf(&c); })}},
            .flush_is_data = true};
}

int ORV_Exp_Core::work(ORV_Object* data)
{
    const std::string kind = data->class_name();
    if (kind == "msg_flush_after_replay" && mode == weigh_amplitude_mode)
        return write_lists();
    if (kind == ORV_Event::static_class_name())
        if (const auto* event = dynamic_cast<const ORV_Event*>(data))
            return process_event(*event);
    return 0;
}

int ORV_Exp_Core::load_conf(ORV_Conf* conf)
{
    try {
        mode = conf->getString(keys::global, keys::mode);
    } catch (const std::exception&) {
        log(orv_log::error, load_conf_signature, missing_value(keys::global, keys::mode), true);
        return -1;
    }
    if (mode != weigh_amplitude_mode) {
        log(orv_log::error, load_conf_signature, "Invalid mode '" + mode + "' in conf", true);
        return -1;
    }
    std::vector<unsigned> numbers;
    try {
        numbers = conf->getUnsignedVector(keys::weigh_amplitude, keys::channels);
    } catch (const std::exception&) {
        log(orv_log::error, load_conf_signature, missing_value(keys::weigh_amplitude, keys::channels), true);
        return -1;
    }
    // The prefix is part of a file name: one that names another directory is refused.
    std::string prefix;
    if (conf->exists(keys::weigh_amplitude, keys::prefix)) {
        prefix = conf->getString(keys::weigh_amplitude, keys::prefix) + "_";
        if (prefix.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
            log(orv_log::error, load_conf_signature, missing_value(keys::weigh_amplitude, keys::prefix), true);
            return -1;
        }
    }
    channels.clear();
    for (const unsigned n : numbers)
        channels.insert(n - 1);
    amplitudes_by_size.clear();
    amplitudes_by_arrival.clear();
    file_prefix = prefix;
    return 0;
}

std::string ORV_Exp_Core::file(const std::string& name) const
{
    return output_dir + file_prefix + name;
}

int ORV_Exp_Core::process_event(const ORV_Event& event)
{
    const ORV_ACQ_Data& acq = event.acq_data;
    std::vector<float> maxima;
    std::vector<float> sum(acq.number_of_samples(), 0.0f);
    unsigned counted = 0;
    for (const unsigned i : channels) {
        const ORV_ACQ_Analogue_Data& channel = acq.a(i);
        if (!channel.valid(true)) {
            maxima.push_back(0.0f);
            continue;
        }
        const std::vector<float> samples = channel.v(true);
        maxima.push_back(vu::max(samples));
        sum = vu::operator+(sum, samples);
        ++counted;
    }
    ORV_FS(false).append_line(file("max_ch.list"), event.filename() + "\t" + amplitude_text(vu::max(maxima)) + "\t" +
                                                       vu::join(maxima, "\t"));
    if (counted != 0) {
        const float amplitude = vu::max(sum) / static_cast<float>(counted);
        amplitudes_by_size.emplace(amplitude, event.path());
        amplitudes_by_arrival.emplace_back(amplitude, event.path());
    }
    return 0;
}

std::vector<std::string> ORV_Exp_Core::html_page(const std::vector<Amplitude>& entries)
{
    const ORV_FS store(false);
    std::vector<std::string> lines = {"<!DOCTYPE HTML PUBLIC -//IETF//DTD HTML//EN><HTML><HEAD><Title>Weigh "
                                      "amplitude</Title></HEAD><BODY><h1>Weigh Amplitude</h1>",
                                      "<table cellpadding=5 cellspacing=0 border=1>",
                                      "<tr><th>Amplitude</th><th>Event</th></tr>"};
    for (const auto& [amplitude, path] : entries)
        lines.push_back("<tr><td>" + amplitude_text(amplitude) + "</td><td><a href=" + event_link(store, path) + ">" +
                        html_escaped(path) + "</a></td></tr>");
    lines.push_back("</table></BODY></HTML>");
    return lines;
}

int ORV_Exp_Core::write_lists()
{
    const std::vector<Amplitude> by_size(amplitudes_by_size.rbegin(), amplitudes_by_size.rend());
    const ORV_FS store(false);
    const auto list = [](const std::vector<Amplitude>& entries) {
        std::vector<std::string> lines;
        for (const auto& [amplitude, path] : entries)
            lines.push_back(amplitude_text(amplitude) + "\t" + path);
        return lines;
    };
    store.write_lines(file("sorted_by_amplitude.list"), list(by_size));
    store.write_lines(file("sorted_by_amplitude.html"), html_page(by_size));
    store.write_lines(file("sorted_by_event.list"), list(amplitudes_by_arrival));
    store.write_lines(file("sorted_by_event.html"), html_page(amplitudes_by_arrival));
    return 0;
}
