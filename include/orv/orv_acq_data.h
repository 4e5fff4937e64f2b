// One block of acquired measurement data.
//
// Analogue and digital channels that hold the same number of samples at one
// sampling rate, anchor times of some of those samples, the station's temperatures
// and supply voltage at acquisition time and the block's sequence number in an
// acquisition stream. The block owns its channels and hands out references to them.
//
// An analogue channel may be empty (no samples at all); appending, dropping, slicing
// and the text table leave empty analogue channels alone. Digital channels always
// take part.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_acq_analogue_data.h"
#include "orv/orv_acq_digital_data.h"
#include "orv/orv_object_class.h"
#include "orv/orv_temp_and_volt.h"
#include "utils/intervals.h"
#include "utils/timestamp.h"

class ORV_Packed_Object;
class ORV_Interpolating_Vector;
class Vala_NACQ_File; // vala/vala_nacq_file.h, the reader of previous-generation files

class ORV_ACQ_Data : public ORV_Object_Class<ORV_ACQ_Data> {
public:
    // The block number of a block that is not numbered.
    static constexpr uint32_t no_block_number = 2147483647;

    // Rate 512 Hz, no samples, not numbered, no channels, no temperatures, and sample
    // 0 anchored at the current time.
    ORV_ACQ_Data();
    // n_analogue channels of n_samples zeros and n_digital digital channels of
    // n_samples samples (value 1.0, no intervals); sample 0 anchored at the current time.
    ORV_ACQ_Data(const unsigned& rate, const unsigned& n_analogue, const unsigned& n_digital,
                 const unsigned& n_samples, const unsigned& block_number);
    // The block stored in a packed object (no anchor of its own is added). A packed
    // object of another class throws as ORV_Object::unpack does.
    explicit ORV_ACQ_Data(const ORV_Packed_Object& packed);
    // The block of a previous-generation file, not numbered, sample 0 anchored at the
    // file's time moved by hour_correction hours (whole seconds). The file's first
    // detector_channels channels become digital channels "s11", "s12", "s21", ... (lane,
    // detector), on where a sample is above 1.8; the others analogue channels "w01",
    // "w02", ...; each described as "nacq channel " and its number in the file. A reader
    // without a sample block, or more detector channels than the file has, throws
    // std::invalid_argument.
    ORV_ACQ_Data(const Vala_NACQ_File& file, const unsigned& detector_channels, float hour_correction);
    ORV_ACQ_Data(const ORV_ACQ_Data&) = default;
    ORV_ACQ_Data& operator=(const ORV_ACQ_Data&) = default;
    // Moving takes the channels over (the base part is copied).
    ORV_ACQ_Data(ORV_ACQ_Data&&) noexcept = default;
    ORV_ACQ_Data& operator=(ORV_ACQ_Data&&) noexcept = default;
    ~ORV_ACQ_Data() override;

    static std::string static_class_name();

    // The time of the anchor nearest to sample 0, as stored.
    Timestamp timestamp() const override;
    void marshal(ACE_OutputCDR& cdr) const override;
    // Counts the stream cannot hold throw std::underflow_error
    // "Invalid ACE_Message_Block contents".
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // YYYY-MM-DD-hh-mm-ss-mmm of sample 0, ".", the class name; the base's name when
    // the block has no anchors.
    std::string filename() const override;
    // The same text for a block with anchors; throws as timestamp(0, false) without.
    virtual std::string timestamp_filename() const;

    uint32_t sampling_rate() const { return rate_; }
    uint32_t number_of_samples() const { return n_samples_; }
    uint32_t number_of_analogue_channels() const { return static_cast<uint32_t>(analogue_.size()); }
    uint32_t number_of_digital_channels() const { return static_cast<uint32_t>(digital_.size()); }
    uint32_t number_of_channels() const { return number_of_analogue_channels() + number_of_digital_channels(); }

    uint32_t& block_number() { return block_number_; }
    const uint32_t& block_number() const { return block_number_; }
    void set_block_number(const unsigned& block_number);

    ORV_Temp_And_Volt& temp_and_volt() { return temp_and_volt_; }
    const ORV_Temp_And_Volt& temp_and_volt() const { return temp_and_volt_; }
    void set_temp_and_volt(const ORV_Temp_And_Volt& temp_and_volt);

    // Anchor times: sample index to the time at which that sample was taken.
    std::map<uint32_t, Timestamp> timestamps() const { return anchors_; }
    void set_timestamps(const std::map<uint32_t, Timestamp>& timestamps);
    void set_timestamp(const unsigned& index, const Timestamp& time);
    // The time of sample index. Without nearest: extrapolated from the first anchor
    // by the sample distance over the sampling rate (rounded to whole microseconds,
    // half up). With nearest: the time of the nearest anchor as stored, the lower
    // index winning a tie. No anchors: std::out_of_range; a sampling rate of 0 where
    // the rate is needed: std::invalid_argument.
    Timestamp timestamp(const size_t& index, const bool& nearest) const;

    // Channels by index (std::out_of_range past the last).
    ORV_ACQ_Analogue_Data& a(const size_t& i);
    const ORV_ACQ_Analogue_Data& a(const size_t& i) const;
    ORV_ACQ_Digital_Data& d(const size_t& i);
    const ORV_ACQ_Digital_Data& d(const size_t& i) const;
    // The first channel whose label equals name or, with regex, contains a match of
    // the pattern name; std::out_of_range when none does.
    const ORV_ACQ_Analogue_Data& a(const std::string& name, const bool& regex) const;
    const ORV_ACQ_Digital_Data& d(const std::string& name, const bool& regex) const;
    bool has_d(const std::string& name, const bool& regex) const;

    // Append n channels of the block's sample count; return the index of the first.
    uint32_t add_a(const unsigned& n);
    // Appends one channel holding the samples, taken over; as many as the block's sample
    // count (std::runtime_error otherwise, nothing appended). Returns its index.
    uint32_t add_a(std::vector<float>&& samples);
    uint32_t add_d(const unsigned& n);
    // Erases every digital channel whose label matches the pattern.
    void remove_d(const std::string& pattern);

    // Same sampling rate and the same numbers of analogue and of digital channels.
    bool compatible(const ORV_ACQ_Data& other) const;
    // Appends other (std::invalid_argument, nothing changed, unless compatible):
    // channels that hold samples in both blocks, every digital channel, the anchors
    // moved up by this block's sample count; the temperatures become other's.
    ORV_ACQ_Data& operator+=(const ORV_ACQ_Data& other);
    // Drops the first n samples; anchors before n are discarded, the others move
    // down. n above the sample count throws std::out_of_range and changes nothing.
    ORV_ACQ_Data& operator-=(const size_t& n);
    // Samples from through to, both included, as a new block; anchors in the range
    // move down by from; without one there the slice is anchored at 0.
    ORV_ACQ_Data slice(const size_t& from, const size_t& to) const;

    // The block as lines of tab-separated numbers (printf's %g): an optional header
    // ("t", "Ann:label" per analogue channel, "Dnn:label" per digital channel), then
    // one row per step samples: the time in seconds, the window mean of each analogue
    // channel (less its offset at sample 0 unless raw), 0/1 per digital channel and
    // 0/1 per axle column. An analogue channel without samples has a header cell and
    // a 0 only with include_empty; axle columns have no header cells.
    std::vector<std::string> text_table(const unsigned& n_axle, const bool& include_empty, const bool& axles,
                                        const bool& raw, const bool& digital, const bool& header,
                                        const unsigned& step) const;

    // For the samples l <= i < r of each range, the mean and the peak-to-peak of the
    // weighted sum of the usable channels (samples, no invalid range, offsets) divided
    // by the number of usable channels of the set, less the baseline at i when given.
    // With percentages, the channels of that map are summed, each weighted by
    // 0.01 x its percentage. No usable channel gives levels and peak-to-peak 0. A channel
    // index outside the block, a range past a channel's last sample and a factor missing
    // for a summed channel throw std::out_of_range.
    std::vector<float> weighted_levels(const std::set<unsigned>& channels, const Intrvl<unsigned int>& first,
                                       const Intrvl<unsigned int>& second, const std::vector<float>& factors,
                                       std::pair<float, float>& peak_to_peak,
                                       const std::map<unsigned, unsigned>* percentages,
                                       const ORV_Interpolating_Vector* baseline) const;

    // Each maximal run of samples with sample - offset > threshold as the interval
    // [first index, last index].
    static Intervals<float> threshold_intervals(const std::vector<float>& samples, const float& threshold,
                                                const float& offset);

private:
    struct without_channels {};
    // A copy of the base, rate, block number and temperatures of other: no samples,
    // anchors or channels.
    ORV_ACQ_Data(const ORV_ACQ_Data& other, without_channels);

    uint32_t rate_ = 512;
    uint32_t n_samples_ = 0;
    uint32_t block_number_ = no_block_number;
    std::map<uint32_t, Timestamp> anchors_;
    ORV_Temp_And_Volt temp_and_volt_;
    std::vector<ORV_ACQ_Analogue_Data> analogue_;
    std::vector<ORV_ACQ_Digital_Data> digital_;
};
