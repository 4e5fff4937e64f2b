#include "workers/orv_channel_list.h"

#include "orv/orv_conf.h"
#include "utils/parseline.h"

#include <numeric>
#include <stdexcept>

namespace orv_channel_list {

std::vector<unsigned> indexes(const std::string& value)
{
    std::vector<unsigned> list;
    if (value == "all") {
        list.resize(all_channels);
        std::iota(list.begin(), list.end(), 0u);
    } else if (value != "none") {
        list = ParseLine(value, ",", 0, true).getUnsignedVector();
        for (unsigned& number : list)
            --number;
    }
    return list;
}

std::string read(const ORV_Conf& conf, const std::string& key, std::vector<unsigned>& list)
{
    const std::string section = "global";
    const std::string value = conf.getString(section, key, "none");
    list.clear();
    try {
        list = indexes(value);
    } catch (const std::invalid_argument&) {
        return "Invalid value '" + section + ":" + key + "=" + value + "' in conf";
    }
    return std::string();
}

} // namespace orv_channel_list
