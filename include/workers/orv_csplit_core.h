// Channel selection ("csplit"): replaces the unit's acquisition data by a new block that
// holds only the configured analogue and digital channels, in the configured order. A
// block under "data" is replaced by the new block; an event by a new event made from the
// new block alone (its vehicles, configurations and the rest are not carried over).
//
// Configuration "<base name>.conf", section [global]:
//   analogue_channels  "all" (1 to 1024), "none", or channel numbers from 1 separated by
//                      "," only; order kept, repeats allowed; default "none"
//   digital_channels   the same for the digital channels
// Numbers naming no channel of the data are left out without a message.
#pragma once

#include "workers/orv_core_base.h"

#include <string>
#include <vector>

class ORV_Conf;

class ORV_CSplit_Core : public ORV_Core_Base {
public:
    ORV_CSplit_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_CSplit_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // Reads both lists; 0, or -1 after logging a value that is not a list. A failed
    // list is left empty, the loaded state stays as it was.
    int load_conf(const ORV_Conf& conf);
    // Puts the block of the selected channels (or an event around it) under "data" in
    // place of every object there; 0, or -1 with "Invalid data" logged when the data
    // object is neither a block nor an event.
    int select_channels();

private:
    int load_list(const ORV_Conf& conf, const std::string& key, std::vector<unsigned>& list);

    bool conf_loaded = false;
    std::vector<unsigned> analogue_list;
    std::vector<unsigned> digital_list;
};
