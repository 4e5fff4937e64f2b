// The trigger set of the event splitter: levels on analogue channels, relative to
// each channel's zero offset at sample 0, and conditions, each a list of channels that
// must all be triggered at once. Evaluated over a block it gives the stretches of
// samples in which some condition holds.
//
// Configuration (channels counted from 1 in the file, kept from 0):
//   [trigger_above__V]  ch<N> = level    sample - offset >  level triggers
//   [trigger_below__V]  ch<N> = level    sample - offset <  level triggers
//   [conditions]        condition<K> = N, N ...
// The number of a key is its text after "ch" (two characters) or "condition" (nine);
// the prefix itself is not compared. Channel number 0 wraps to 4294967295.
//
// Stream form: the above map and the below map (count, then channel and level per
// entry, ascending), then the conditions (count, then per condition its number and
// its channel list as a vector of unsigned).
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "utils/intervals.h"

class ORV_ACQ_Data;
class ORV_Conf;

class ORV_Triggers : public ORV_Object_Class<ORV_Triggers> {
public:
    static std::string static_class_name() { return "triggers"; }

    using Levels = std::map<uint32_t, float>;
    using Conditions = std::map<uint32_t, std::vector<uint32_t>>;
    using Interval_Map = std::map<uint32_t, Intervals<unsigned int>>;

    ORV_Triggers();
    ORV_Triggers(const ORV_Triggers&) = default;
    ORV_Triggers& operator=(const ORV_Triggers&) = default;
    ~ORV_Triggers() override;

    void marshal(ACE_OutputCDR& cdr) const override;
    // Clears the three maps, then reads them. A stream that ends early throws
    // std::underflow_error "Invalid ACE_Message_Block contents"; what was read before
    // stays.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Replaces the content from the three sections (keys in ascending text order). The
    // first key whose number or value does not read throws std::invalid_argument
    // "Invalid key or value '<section>:<key>=<value>"; entries read before it stay.
    void conf(const ORV_Conf& conf);

    // The union of the stretches in which some condition holds, in sample indexes of
    // data. On the side: the triggered runs per channel, the stretches per condition
    // (both written only when some channel triggered), the trigger channels that are
    // unusable (no samples, invalid stretches or no offset) and those whose offset
    // drifted by more than the level over the block (skipped when ignore_drift). A
    // channel beyond the data is skipped. Every output pointer may be null.
    Intervals<unsigned int> evaluate(const ORV_ACQ_Data& data, Interval_Map* channel_out, Interval_Map* condition_out,
                                     std::set<uint32_t>* invalid_out, std::set<uint32_t>* drifted_out,
                                     const bool& ignore_drift) const;

    void clear();
    Levels& trigger_above() { return above_; }
    const Levels& trigger_above() const { return above_; }
    Levels& trigger_below() { return below_; }
    const Levels& trigger_below() const { return below_; }
    Conditions& conditions() { return conditions_; }
    const Conditions& conditions() const { return conditions_; }

private:
    Levels above_;
    Levels below_;
    Conditions conditions_;
};
