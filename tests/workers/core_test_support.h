// Units of work and configurations for the core tests.
#pragma once

#include "orv/orv_conf.h"
#include "orv/orv_oru.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A configuration read from "file_name", holding the [global] key/value pairs.
inline std::unique_ptr<ORV_Conf> global_conf(const std::string& file_name,
                                             std::initializer_list<std::pair<std::string, std::string>> values)
{
    auto conf = std::make_unique<ORV_Conf>();
    for (const auto& [key, value] : values)
        conf->set("global", key, value);
    conf->set_path(file_name);
    return conf;
}

// Log entries as (level, prefix, message) without the pair nesting.
struct Logged {
    unsigned level;
    std::string prefix;
    std::string message;
    bool operator==(const Logged&) const = default;
};

inline std::vector<Logged> logged(const ORV_ORU& oru)
{
    std::vector<Logged> entries;
    for (const auto& [level, text] : oru.log_list)
        entries.push_back({level, text.first, text.second});
    return entries;
}

inline std::ostream& operator<<(std::ostream& out, const Logged& e)
{
    return out << "(" << e.level << ", \"" << e.prefix << "\", \"" << e.message << "\")";
}
