// Histograms of channel statistics over periods of acquisition blocks. Type name "autosplit".
//
// Every block (or the block of an event) is cut into segments of n samples per chosen
// channel; each segment gives one value (its mean above the offset "avg", its range
// "dif" or its maximum above the offset "max") counted in a histogram of bin width dV.
// Every dt minutes of blocks (one block a second) each histogram is written with its
// levels and percentiles under "/usr/histogram/" in the file store and emptied. There is
// one histogram per combination of the configured lists.
#pragma once

#include "orv/orv_histogram.h"
#include "workers/orv_core_base.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ORV_ACQ_Data;
class ORV_Conf;

// The key of one histogram of the core.
struct ORV_Histogram_Parameters {
    std::string mode;
    unsigned ch = 0;     // 1-based channel
    unsigned dt = 0;     // period, minutes
    unsigned n = 0;      // segment length, samples
    unsigned dV = 0;     // bin width, millivolts
    unsigned smooth = 0; // smoothing width of levels and lines

    auto operator<=>(const ORV_Histogram_Parameters&) const = default;

    // mode/dtmin/nsam/dVmV/smsmooth/chch, numbers zero-padded (avg/10min/100sam/005mV/sm03/ch01).
    std::string name() const;
};

class ORV_AutoSplit_Core : public ORV_Core_Base {
public:
    ORV_AutoSplit_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_AutoSplit_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;

    // 0, or -1 after a log entry.
    int load_conf(ORV_Conf& conf);
    // Counts the block's segments and writes the histograms whose period ends; 0.
    int process_acqdata(const ORV_ACQ_Data& data);

private:
    void write(const ORV_Histogram_Parameters& key, const ORV_Histogram& histogram) const;

    std::unique_ptr<ORV_Conf> conf;
    uint32_t block_counter = 0;
    std::vector<float> percentiles;
    std::map<ORV_Histogram_Parameters, ORV_Histogram> histograms;
};
