// Channel clearing ("cclear"): empties configured analogue channels of the unit's
// acquisition block (or of an event's block) in place. A cleared channel keeps its
// place, label, description and factor but holds no samples, offsets, invalid ranges
// or points; the block's sample count and every other channel stay as they were.
//
// Configuration "<base name>.conf", section [global]:
//   clear_analogue_channels  "all" (1 to 1024), "none", or channel numbers from 1
//                            separated by "," only; default "none"
// Numbers naming no channel of the data are left out without a message.
#pragma once

#include "workers/orv_core_base.h"

#include <string>
#include <vector>

class ORV_Conf;

class ORV_CClear_Core : public ORV_Core_Base {
public:
    ORV_CClear_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_CClear_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // Reads the list; 0, or -1 after logging a value that is not a list. A failed list
    // is left empty, the loaded state stays as it was.
    int load_conf(const ORV_Conf& conf);
    // Clears the listed channels; 0, or -1 with "Invalid data" logged when the data
    // object is neither a block nor an event.
    int clear_channels();

private:
    bool conf_loaded = false;
    std::vector<unsigned> clear_list;
};
