// One digital (on/off) channel of an acquired block.
//
// The channel keeps no value per sample: it holds the number of samples it spans and
// the closed intervals, in sample positions from its first sample, during which it
// is on. Interval ends are floats, so a mark may begin or end between two samples.
// Positions are not checked against the sample count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "orv/orv_object_class.h"
#include "utils/intervals.h"

class ORV_ACQ_Digital_Data : public ORV_Object_Class<ORV_ACQ_Digital_Data> {
public:
    // No samples, empty strings, value 1.0, no intervals.
    ORV_ACQ_Digital_Data();
    ORV_ACQ_Digital_Data(const unsigned& n_samples, const float& value);
    ORV_ACQ_Digital_Data(const ORV_ACQ_Digital_Data&) = default;
    ORV_ACQ_Digital_Data& operator=(const ORV_ACQ_Digital_Data&) = default;
    // Moving takes the contents over (the base part is copied), so that a growing
    // list of channels does not copy their samples.
    ORV_ACQ_Digital_Data(ORV_ACQ_Digital_Data&&) noexcept = default;
    ORV_ACQ_Digital_Data& operator=(ORV_ACQ_Digital_Data&&) noexcept = default;
    ~ORV_ACQ_Digital_Data() override;

    static std::string static_class_name();

    // Sample count, description, value, on-intervals, label (the label last).
    void marshal(ACE_OutputCDR& cdr) const override;
    // Removes all intervals, then reads the stored form; the version is not used.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    uint32_t number_of_samples() const { return n_samples_; }
    const std::string& name() const { return label_; }
    const std::string& description() const { return description_; }
    // Carried through copies and the stored form; nothing here reads it.
    float value() const { return value_; }

    Intervals<float>& intervals() { return intervals_; }
    const Intervals<float>& intervals() const { return intervals_; }

    void set_label(const std::string& label);
    void set_description(const std::string& description);
    // Replaces the on-intervals by a copy, as given.
    void set_intervals(const Intervals<float>& intervals);
    // Replaces the on-intervals by the given whole-sample intervals, added one by one.
    void assign(const Intervals<unsigned int>& intervals);
    // Removes all on-intervals; sample count, strings and value stay.
    void clear();

    // Appends other: its intervals move up by this channel's sample count and are
    // added (merging where they touch or overlap). A channel of 0 samples adds
    // nothing, whatever intervals it holds.
    ORV_ACQ_Digital_Data& operator+=(const ORV_ACQ_Digital_Data& other);
    // Drops the first n samples: intervals clipped to [n, sample count] and moved
    // down by n. n above the sample count throws std::out_of_range and changes nothing.
    ORV_ACQ_Digital_Data& operator-=(const size_t& n);
    // Samples from through to, both included: a copy with the intervals clipped to
    // [from, to] and moved down by from. Throws std::out_of_range unless
    // from <= to < sample count.
    ORV_ACQ_Digital_Data slice(const size_t& from, const size_t& to) const;

private:
    uint32_t n_samples_ = 0;
    std::string description_;
    std::string label_;
    float value_ = 1.0f;
    Intervals<float> intervals_;
};
