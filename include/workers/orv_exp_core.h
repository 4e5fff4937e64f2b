// Lists of event amplitudes. Type name "exp".
//
// Mode "weigh_amplitude": every event appends a line of the maxima of the selected
// channels to "/usr/weigh_amplitude/<prefix>max_ch.list" in the file store, and its weigh
// amplitude (the peak of the mean of the selected usable channels) is collected with the
// event's path. A flush message writes the collection as lists and HTML pages, sorted by
// amplitude and in the order of the events. Nothing is written before a configuration
// has loaded.
#pragma once

#include "workers/orv_core_base.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_Event;

class ORV_Exp_Core : public ORV_Core_Base {
public:
    ORV_Exp_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Exp_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;

    // 0, or -1 after a log entry.
    int load_conf(ORV_Conf* conf);
    int process_event(const ORV_Event& event);
    // Writes the four sorted files; 0.
    int write_lists();

private:
    using Amplitude = std::pair<float, std::string>;
    std::string file(const std::string& name) const;
    static std::vector<std::string> html_page(const std::vector<Amplitude>& entries);

    std::string mode = "undefined";
    std::set<unsigned> channels;
    std::multimap<float, std::string> amplitudes_by_size;
    std::vector<Amplitude> amplitudes_by_arrival;
    std::string file_prefix;
};
