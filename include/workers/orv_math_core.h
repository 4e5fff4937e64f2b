// Channel arithmetic and statistics lines ("math").
//
// Applies the sections of its configuration, in ascending byte order of their names,
// to the analogue channels of the unit's acquisition block (or of an event's block),
// changing the data in place. A section's kind is told by its name:
//
//   <n>_invert        channels = list of channel numbers from 1 (",", tab or blank):
//                     each mirrored about its offset at sample 0, its description
//                     gaining a leading "-"
//   <n>_multiply      ch<N>_factor = float per channel; remove_offset (default true)
//   <n>_multiply_all  factor = float for channels 1 to 64; remove_offset (default true)
//                     with remove_offset the offset at sample 0 is subtracted before
//                     multiplying and the offsets are dropped; without it the samples
//                     and the offsets are multiplied
//   <n>_relabel       ch<N>_label = text per channel; clear_all (default false)
//   <n>_rms           one "rms" statistics line
//   <n>_write_stats   invalid_channels, maxminavg, offset, delta (bools): statistics
//                     lines of those kinds; iso_timestamp (default false)
//   global            save_tsv (default false): the block as a tab-separated table
//                     under "save"; tsv_downsample: samples per row (default 1)
//
// Statistics lines go under "append_lines", one ORV_TXT each, named after the file the
// line belongs to (ALL_maxminavg.txt, VALID_maxminavg.txt, ..., rms.txt).
//
// The configuration is read anew for every unit of work; the core keeps only a copy of
// the last configuration that arrived.
#pragma once

#include "workers/orv_core_base.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ORV_ACQ_Data;
class ORV_Conf;

class ORV_Math_Core : public ORV_Core_Base {
public:
    ORV_Math_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Math_Core() override;

    Entry entry() override;
    int work(ORV_Object* data) override;
    // Runs the sections of the kept configuration, then the table output; 0, or -1 as
    // soon as an operation fails (earlier changes stay).
    int process_event();

    // Each finds the data first: -1 with "Invalid data" logged when the data object is
    // neither a block nor an event. Channel indexes count from 0; those naming no
    // analogue channel are skipped.
    int invert(const std::vector<unsigned>& channels);
    int multiply(const std::map<unsigned, float>& factors, const bool& remove_offset);
    int relabel(const std::map<unsigned, std::string>& labels, const bool& clear_all);
    // The statistics line of kind "invalid_channels", "maxminavg", "offset" or
    // "delta"; another kind is refused with "Invalid stats mode '<kind>'" and -1.
    int write_stats(const std::string& kind, const bool& iso_timestamp);
    // The root-mean-square line.
    int write_stats();

private:
    // The data's block, or null after logging "Invalid data" with the signature.
    ORV_ACQ_Data* find_data(const std::string& signature);
    // Appends an ORV_TXT of the one line, named stem + ".txt", under "append_lines".
    void append_line(const std::string& line, const std::string& stem);
    int save_table();

    std::unique_ptr<ORV_Conf> conf;
};
