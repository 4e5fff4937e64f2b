// Filtering of channels in the frequency domain and power spectra. Type name "fftf".
//
// Filter mode: the selected analogue channels of an event are low-pass, high-pass and
// notch filtered (always in this order) and written back, or appended as new channels
// labelled with a trailing "'". A stream of acquisition blocks is filtered with one
// block of delay: each block is filtered together with the one before it and the second
// centred on their common boundary is handed on, numbered as the earlier block.
//
// PSD mode: amplitude spectra of events are kept in a history, averaged over
// average_points events (block or moving average), extended by sum columns and handed
// on under "save" as a table named "av|ma-TTT-MMM/<time of the oldest event>.psd".
#pragma once

#include "utils/timestamp.h"
#include "workers/orv_core_base.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ORV_ACQ_Data;
class ORV_PSD;

class ORV_Fftf_Core : public ORV_Core_Base {
public:
    ORV_Fftf_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Fftf_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;

    // Reads the configuration into the members; 0, or -1 after a log entry.
    int load_conf(ORV_Conf* conf);
    // Filters the selected usable channels of the block in place; 0.
    int filter(ORV_ACQ_Data& data);
    // The streaming filter for the block under "data"; 0.
    int process_acqdata();
    // The spectra of the event under "data"; 0, or -1 after an invalid sum.
    int do_psd();

private:
    int load_psd_conf(ORV_Conf& conf);
    bool selected(const unsigned& index) const { return channels.empty() || channels.count(index + 1) != 0; }

    // The last block of the stream, unfiltered.
    std::unique_ptr<ORV_ACQ_Data> held_block;
    bool conf_loaded = false;
    bool psd_mode = false;
    // Configured channel numbers, counted from 1; empty: every analogue channel.
    std::set<unsigned> channels;

    bool add_filtered_channels = false;
    bool lpf_enabled = false;
    float lpf_cutoff = 0.0f;
    bool hpf_enabled = false;
    float hpf_cutoff = 0.0f;
    bool notch_enabled = false;
    std::pair<float, float> notch_band{0.0f, 0.0f};

    // The spectra of one event and the time of its first sample.
    struct History_Entry {
        Timestamp start;
        std::unique_ptr<ORV_PSD> spectra;
    };
    // Spectra of the events since the last table, oldest first.
    std::deque<History_Entry> history;
    unsigned average_points = 0;
    bool moving_average = false;
    float min_frequency = 0.0f;
    float max_frequency = 0.0f;
    unsigned chop_signal = 0;
    bool rms_mode = false;
    // Groups of channel indices counted from 0, summed into extra columns.
    std::vector<std::set<unsigned>> sums;
};
