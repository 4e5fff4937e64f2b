// One sampled analogue channel of an acquired block.
//
// Holds the samples as single-precision floats together with the sample ranges in
// which they are not valid, the channel's zero offsets by sample position (each
// valid from its index on), a cache of average, maximum and minimum, a factor, a
// description, a label and a list of (sample position, value) points. The factor and
// the points are carried along (copied, appended, trimmed, sliced, stored); no
// operation of the channel applies them.
//
// Copies of a channel share their samples until one of them changes its own, and a
// change of one copy never shows in another. As with any container, a change of the
// channel may move its samples. A span from samples() is invalidated by any change of
// its channel, a sample written through operator[] included, and by nothing else (not
// by copies of the channel, their changes or their end). A reference from the
// changeable operator[] stays valid through copies of its channel and through writes
// of samples through operator[]; the other changes invalidate it (appending, dropping,
// replacing or reading in samples, clear, assignment, a move from the channel). A
// channel that has handed out such a reference keeps its samples to itself: its later
// copies take copies of the samples, so the reference writes into its own channel
// only. It shares again once its samples are replaced whole (v(values), demarshal,
// clear, assignment). A moved-from channel is empty.
#pragma once

#include <ace/CDR_Stream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_object_class.h"
#include "utils/intervals.h"

class ORV_ACQ_Data;

class ORV_ACQ_Analogue_Data : public ORV_Object_Class<ORV_ACQ_Analogue_Data> {
public:
    // The most samples a stored channel may hold.
    static constexpr uint32_t max_stored_samples = 1843200;

    // n samples of 0.0, no invalid ranges, no offsets, no points, factor 1.0.
    ORV_ACQ_Analogue_Data();
    explicit ORV_ACQ_Analogue_Data(const unsigned& n);
    ORV_ACQ_Analogue_Data(const ORV_ACQ_Analogue_Data&) = default;
    ORV_ACQ_Analogue_Data& operator=(const ORV_ACQ_Analogue_Data&) = default;
    // Moving takes the contents over (the base part is copied), so that a growing
    // list of channels does not copy their samples. The moved-from channel is empty
    // and valid, as a new one: no samples, ranges, offsets or points, empty texts,
    // factor 1.
    ORV_ACQ_Analogue_Data(ORV_ACQ_Analogue_Data&& other) noexcept;
    ORV_ACQ_Analogue_Data& operator=(ORV_ACQ_Analogue_Data&& other) noexcept;
    ~ORV_ACQ_Analogue_Data() override;

    static std::string static_class_name();

    // Sample count, samples, invalid ranges, factor, description, offsets, label, points.
    // A channel of more than max_stored_samples, which no reader takes, throws
    // std::length_error before anything is written: packing it fails, so no file is
    // saved that cannot be opened.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Reads the points only from format version 20 on. A sample count above
    // max_stored_samples throws std::out_of_range "ORV_ACQ_Analogue_Data::demarshal()"
    // and leaves the channel cleared; a count the stream cannot hold throws
    // std::underflow_error "Invalid ACE_Message_Block contents".
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    uint32_t number_of_samples() const { return n_; }
    bool empty() const { return n_ == 0; }

    // Range-checked sample access; the changeable form drops the cached statistics
    // and keeps the samples to this channel (see above).
    float& operator[](const size_t& i);
    float operator[](const size_t& i) const;
    // The samples in place, for readers that walk many of them; valid until the
    // channel is next changed in any way.
    std::span<const float> samples() const { return samples_.get(); }

    // A copy of the samples; with minus_offset each sample less the offset at sample 0.
    std::vector<float> v(const bool& minus_offset) const;
    // Replaces the samples; the count must equal the sample count (std::runtime_error
    // otherwise, the channel unchanged).
    void v(const std::vector<ACE_CDR::Float>& values);

    Intervals<unsigned int>& intervals() { return invalid_; }
    const Intervals<unsigned int>& intervals() const { return invalid_; }
    std::map<uint32_t, float>& offsets() { return offsets_; }
    const std::map<uint32_t, float>& offsets() const { return offsets_; }
    bool has_offsets() const { return !offsets_.empty(); }
    // The offset valid at sample i: that of the last entry at or before i; the first
    // entry's before every entry; 0 without offsets.
    float offset(const unsigned& i) const;

    // Holds samples, has no invalid range and, when need_offsets is set, has offsets.
    bool valid(const bool& need_offsets) const;
    bool is_valid(const bool& need_offsets) const { return valid(need_offsets); }

    std::string name() const { return label_; }
    void set_label(const std::string& label);
    std::string description() const { return description_; }
    void set_description(const std::string& description);
    float factor() const { return factor_; }
    void set_factor(const float& factor);
    const std::vector<std::pair<float, float>>& points() const { return pairs_; }
    void set_pairs(const std::vector<std::pair<float, float>>& pairs);

    // Cached statistics, computed when the cache is not valid. With minus_offset and
    // offsets present, less the offset at sample 0. A channel without samples throws
    // std::underflow_error.
    float avg(const bool& minus_offset);
    float max(const bool& minus_offset);
    float min(const bool& minus_offset);
    // The maximum computed afresh, leaving the cache alone.
    float max(const bool& minus_offset) const;
    // Fills the cache: single-precision running sum, maximum and minimum.
    void calc_stats();

    // Appends other's samples, invalid ranges, offsets (moved up by this channel's
    // sample count) and points. A channel without samples adds nothing.
    ORV_ACQ_Analogue_Data& operator+=(const ORV_ACQ_Analogue_Data& other);
    // Drops the first k samples; k above the sample count throws std::out_of_range
    // and changes nothing.
    ORV_ACQ_Analogue_Data& operator-=(const size_t& k);
    // A new channel of samples from through to, both included; throws
    // std::out_of_range unless from <= to < sample count.
    ORV_ACQ_Analogue_Data slice(const size_t& from, const size_t& to) const;
    // No samples, invalid ranges, offsets or points; factor, description, label stay.
    void clear();

private:
    friend class ORV_ACQ_Data;

    // Takes other's members over and leaves other as a new channel.
    void take(ORV_ACQ_Analogue_Data& other) noexcept;
    // The cached statistic, less the offset at sample 0 when asked and present.
    float statistic(const float& value, const bool& minus_offset) const;

    // Samples shared between copies. edit() gives this channel its own before a
    // change; lend() as well, and keeps them its own through later copies until they
    // are replaced whole (assign, or assignment of another Shared).
    class Shared {
    public:
        Shared() = default;
        Shared(size_t n, float value) : p_(new Block(std::vector<float>(n, value))) {}
        Shared(const Shared& other);
        Shared& operator=(const Shared& other);
        Shared(Shared&& other) noexcept
            : p_(std::exchange(other.p_, nullptr)), lent_(std::exchange(other.lent_, false))
        {
        }
        Shared& operator=(Shared&& other) noexcept;
        ~Shared() { release(); }

        const std::vector<float>& get() const { return p_ ? p_->values : none(); }
        std::vector<float>& edit();
        std::vector<float>& lend();
        void assign(const std::vector<float>& values);

    private:
        struct Block {
            Block() = default;
            explicit Block(std::vector<float> v) : values(std::move(v)) {}
            std::atomic<size_t> owners{1};
            std::vector<float> values;
        };
        static const std::vector<float>& none();
        void release() noexcept;

        Block* p_ = nullptr;
        // A changeable reference into the samples was handed out.
        bool lent_ = false;
    };

    uint32_t n_ = 0;
    Shared samples_;
    Intervals<unsigned int> invalid_;
    std::map<uint32_t, float> offsets_;
    bool stats_valid_ = false;
    float avg_ = 0.0f;
    float max_ = -std::numeric_limits<float>::max();
    float min_ = std::numeric_limits<float>::max();
    float factor_ = 1.0f;
    std::string description_;
    std::string label_;
    std::vector<std::pair<float, float>> pairs_;
};
