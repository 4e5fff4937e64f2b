// Offset removal ("offset"): finds the zero level of every usable analogue channel of an
// acquisition block, or of an event's block, and records it among the channel's
// offsets; the samples stay as they are.
//
// The block is cut into subintervals of subinterval_length__s from its start; of the
// first max_subintervals of them, every one whose peak-to-peak range is at most
// max_delta__V is quiet, and its mean becomes the channel's offset from its first
// sample on. With hold, a channel without a quiet subinterval gets the offset of the
// last quiet subinterval seen in an earlier block at sample 0.
//
// Configuration "<base name>.conf", section [global]:
//   nacq_mode              bool, default false: fixed parameters instead of the keys
//                          below (max delta the largest float, 0.1 s, one subinterval):
//                          the offset is the mean of the first tenth of a second
//   max_delta__V           float, required unless nacq_mode
//   subinterval_length__s  float, default 1.0
//   max_subintervals       unsigned, default 2147483647
//   hold                   bool, default false
#pragma once

#include "workers/orv_core_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ORV_ACQ_Data;
class ORV_Conf;

class ORV_Offset_Core : public ORV_Core_Base {
public:
    ORV_Offset_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Offset_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0, or -1 when max_delta__V is needed and missing or not a number (logged); the
    // core is unconfigured from the start of the call until it succeeds.
    int load_conf(ORV_Conf& conf);
    // The offset search on the block, changed in place; always 0.
    int process_acqdata(ORV_ACQ_Data& data);

private:
    std::unique_ptr<ORV_Conf> conf;
    float max_delta = 0.0f;
    float subinterval_length = 0.0f;
    uint32_t max_subintervals = 0;
    bool nacq_mode = false;
    bool hold = false;
    // Mean of the last quiet subinterval per analogue channel index, kept for the
    // core's whole life.
    std::map<unsigned, float> held_offsets;
};
