#include "orv/orv_acq_analogue_data.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/throw.h"

ORV_ACQ_Analogue_Data::ORV_ACQ_Analogue_Data() = default;

ORV_ACQ_Analogue_Data::ORV_ACQ_Analogue_Data(const unsigned& n) : n_(n), samples_(n, 0.0f) {}

ORV_ACQ_Analogue_Data::ORV_ACQ_Analogue_Data(ORV_ACQ_Analogue_Data&& other) noexcept : ORV_Object_Class(other)
{
    take(other);
}

ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator=(ORV_ACQ_Analogue_Data&& other) noexcept
{
    if (this != &other) {
        ORV_Object_Class::operator=(other);
        take(other);
    }
    return *this;
}

ORV_ACQ_Analogue_Data::~ORV_ACQ_Analogue_Data() = default;

void ORV_ACQ_Analogue_Data::take(ORV_ACQ_Analogue_Data& other) noexcept
{
    n_ = std::exchange(other.n_, 0);
    samples_ = std::move(other.samples_);
    invalid_ = std::exchange(other.invalid_, {});
    offsets_ = std::exchange(other.offsets_, {});
    stats_valid_ = std::exchange(other.stats_valid_, false);
    avg_ = other.avg_;
    max_ = other.max_;
    min_ = other.min_;
    factor_ = std::exchange(other.factor_, 1.0f);
    description_ = std::exchange(other.description_, {});
    label_ = std::exchange(other.label_, {});
    pairs_ = std::exchange(other.pairs_, {});
}

ORV_ACQ_Analogue_Data::Shared::Shared(const Shared& other)
{
    if (other.lent_)
        p_ = new Block(other.p_->values);
    else if ((p_ = other.p_) != nullptr)
        p_->owners.fetch_add(1, std::memory_order_relaxed);
}

ORV_ACQ_Analogue_Data::Shared& ORV_ACQ_Analogue_Data::Shared::operator=(const Shared& other)
{
    if (this != &other)
        *this = Shared(other);
    return *this;
}

ORV_ACQ_Analogue_Data::Shared& ORV_ACQ_Analogue_Data::Shared::operator=(Shared&& other) noexcept
{
    if (this != &other) {
        release();
        p_ = std::exchange(other.p_, nullptr);
        lent_ = std::exchange(other.lent_, false);
    }
    return *this;
}

void ORV_ACQ_Analogue_Data::Shared::release() noexcept
{
    // The last owner deletes: the other owners' reads happen before it.
    if (p_ != nullptr && p_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete p_;
    p_ = nullptr;
}

std::vector<float>& ORV_ACQ_Analogue_Data::Shared::edit()
{
    // The count is taken with acquire ordering: when this is the last owner, whatever
    // another owner did with the samples before it let them go happens before this
    // channel changes them.
    if (p_ == nullptr)
        p_ = new Block();
    else if (p_->owners.load(std::memory_order_acquire) != 1) {
        Block* own = new Block(p_->values);
        release();
        p_ = own;
    }
    return p_->values;
}

std::vector<float>& ORV_ACQ_Analogue_Data::Shared::lend()
{
    std::vector<float>& values = edit();
    lent_ = true;
    return values;
}

void ORV_ACQ_Analogue_Data::Shared::assign(const std::vector<float>& values)
{
    // Samples of this channel alone that no reference reaches are overwritten in place.
    if (p_ != nullptr && !lent_ && p_->owners.load(std::memory_order_acquire) == 1) {
        p_->values = values;
        return;
    }
    // Otherwise new storage: a reference lent into the old samples cannot reach the new ones.
    Block* fresh = new Block(values);
    release();
    p_ = fresh;
    lent_ = false;
}

const std::vector<float>& ORV_ACQ_Analogue_Data::Shared::none()
{
    static const std::vector<float> empty;
    return empty;
}

std::string ORV_ACQ_Analogue_Data::static_class_name()
{
    return "acqchanneldata";
}

void ORV_ACQ_Analogue_Data::marshal(ACE_OutputCDR& cdr) const
{
    if (n_ > max_stored_samples)
        ORV_THROW(std::length_error, "The channel \"" + label_ + "\" holds " + std::to_string(n_) +
                                         " samples; a stored channel holds at most " +
                                         std::to_string(max_stored_samples));
    ::marshal(cdr, n_);
    if (n_ != 0)
        cdr.write_float_array(samples_.get().data(), n_);
    ::marshal(cdr, invalid_);
    ::marshal(cdr, factor_);
    ::marshal(cdr, description_);
    ::marshal(cdr, offsets_);
    ::marshal(cdr, label_);
    cdr.write_ulong(static_cast<ACE_CDR::ULong>(pairs_.size()));
    for (const auto& [first, second] : pairs_) {
        ::marshal(cdr, first);
        ::marshal(cdr, second);
    }
}

void ORV_ACQ_Analogue_Data::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    clear();
    ACE_CDR::ULong n = 0;
    ::demarshal(cdr, n);
    if (n > max_stored_samples)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Analogue_Data::demarshal()");
    if (!cdr.good_bit() || !orv_cdr::fits(cdr, n, sizeof(float)))
        orv_cdr::throw_invalid_contents();
    std::vector<float>& samples = samples_.edit();
    if (!orv_cdr::copy_array(cdr, samples, n)) {
        samples.resize(n);
        if (n != 0)
            orv_cdr::read_array(cdr, samples.data(), n);
    }
    n_ = n;

    ::demarshal(cdr, invalid_);
    ::demarshal(cdr, factor_);
    ::demarshal(cdr, description_);
    const ACE_CDR::ULong n_offsets = orv_cdr::read_count(cdr, 8);
    for (ACE_CDR::ULong i = 0; i < n_offsets && cdr.good_bit(); ++i) {
        ACE_CDR::ULong index = 0;
        float value = 0;
        ::demarshal(cdr, index);
        ::demarshal(cdr, value);
        if (cdr.good_bit())
            offsets_[index] = value;
    }
    ::demarshal(cdr, label_);

    if (version >= 20) {
        const ACE_CDR::ULong n_pairs = orv_cdr::read_count(cdr, 8);
        std::vector<float> ends(2 * static_cast<size_t>(n_pairs));
        if (n_pairs != 0)
            orv_cdr::read_array(cdr, ends.data(), 2 * n_pairs);
        pairs_.resize(n_pairs);
        for (size_t i = 0; i < n_pairs; ++i)
            pairs_[i] = {ends[2 * i], ends[2 * i + 1]};
    }
}

float& ORV_ACQ_Analogue_Data::operator[](const size_t& i)
{
    if (i >= samples_.get().size())
        (void)samples_.get().at(i);
    float& sample = samples_.lend()[i];
    stats_valid_ = false;
    return sample;
}

float ORV_ACQ_Analogue_Data::operator[](const size_t& i) const
{
    return samples_.get().at(i);
}

std::vector<float> ORV_ACQ_Analogue_Data::v(const bool& minus_offset) const
{
    std::vector<float> values(samples_.get());
    if (minus_offset) {
        const float off = offset(0);
        for (float& x : values)
            x -= off;
    }
    return values;
}

void ORV_ACQ_Analogue_Data::v(const std::vector<ACE_CDR::Float>& values)
{
    if (values.size() != n_)
        ORV_THROW(std::runtime_error, "void v(const std::vector<ACE_CDR::Float>&)");
    samples_.assign(values);
    stats_valid_ = false;
}

float ORV_ACQ_Analogue_Data::offset(const unsigned& i) const
{
    if (offsets_.empty())
        return 0.0f;
    const auto after = offsets_.upper_bound(i);
    return after == offsets_.begin() ? after->second : std::prev(after)->second;
}

bool ORV_ACQ_Analogue_Data::valid(const bool& need_offsets) const
{
    return n_ != 0 && invalid_.empty() && (!need_offsets || has_offsets());
}

void ORV_ACQ_Analogue_Data::set_label(const std::string& label)
{
    label_ = label;
}

void ORV_ACQ_Analogue_Data::set_description(const std::string& description)
{
    description_ = description;
}

void ORV_ACQ_Analogue_Data::set_factor(const float& factor)
{
    factor_ = factor;
}

void ORV_ACQ_Analogue_Data::set_pairs(const std::vector<std::pair<float, float>>& pairs)
{
    pairs_ = pairs;
}

void ORV_ACQ_Analogue_Data::calc_stats()
{
    if (stats_valid_ || n_ == 0)
        return;
    const std::vector<float>& samples = samples_.get();
    float sum = 0.0f;
    float hi = samples[0];
    float lo = samples[0];
    for (const float x : samples) {
        sum += x;
        if (x > hi)
            hi = x;
        if (x < lo)
            lo = x;
    }
    avg_ = sum / static_cast<float>(n_);
    max_ = hi;
    min_ = lo;
    stats_valid_ = true;
}

float ORV_ACQ_Analogue_Data::statistic(const float& value, const bool& minus_offset) const
{
    return minus_offset && has_offsets() ? value - offset(0) : value;
}

float ORV_ACQ_Analogue_Data::avg(const bool& minus_offset)
{
    if (n_ == 0)
        ORV_THROW(std::underflow_error, "float ORV_ACQ_Analogue_Data::avg()");
    calc_stats();
    return statistic(avg_, minus_offset);
}

float ORV_ACQ_Analogue_Data::max(const bool& minus_offset)
{
    if (n_ == 0)
        ORV_THROW(std::underflow_error, "float ORV_ACQ_Analogue_Data::max()");
    calc_stats();
    return statistic(max_, minus_offset);
}

float ORV_ACQ_Analogue_Data::min(const bool& minus_offset)
{
    if (n_ == 0)
        ORV_THROW(std::underflow_error, "float ORV_ACQ_Analogue_Data::min()");
    calc_stats();
    return statistic(min_, minus_offset);
}

float ORV_ACQ_Analogue_Data::max(const bool& minus_offset) const
{
    if (n_ == 0)
        ORV_THROW(std::underflow_error, "float ORV_ACQ_Analogue_Data::max()");
    const std::vector<float>& samples = samples_.get();
    float hi = samples[0];
    for (const float x : samples)
        if (x > hi)
            hi = x;
    return statistic(hi, minus_offset);
}

ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator+=(const ORV_ACQ_Analogue_Data& other)
{
    if (other.n_ == 0)
        return *this;
    if (&other == this) {
        const ORV_ACQ_Analogue_Data copy(other);
        return *this += copy;
    }
    const uint32_t n = n_;
    const uint32_t m = other.n_;
    {
        const std::vector<float>& more = other.samples_.get();
        std::vector<float>& samples = samples_.edit();
        samples.insert(samples.end(), more.begin(), more.end());
    }
    invalid_.merge(other.invalid_ + n);
    invalid_.normalise();
    if (stats_valid_ && other.stats_valid_) {
        avg_ = (static_cast<float>(n) * avg_ + static_cast<float>(m) * other.avg_) / static_cast<float>(n + m);
        max_ = std::max(max_, other.max_);
        min_ = std::min(min_, other.min_);
    } else {
        stats_valid_ = false;
    }
    for (const auto& [index, value] : other.offsets_)
        offsets_[index + n] = value;
    n_ = n + m;
    pairs_.insert(pairs_.end(), other.pairs_.begin(), other.pairs_.end());
    return *this;
}

ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator-=(const size_t& k)
{
    if (k > n_)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Analogue_Data& ORV_ACQ_Analogue_Data::operator-= (const size_t&)");
    const uint32_t drop = static_cast<uint32_t>(k);
    {
        std::vector<float>& samples = samples_.edit();
        samples.erase(samples.begin(), samples.begin() + drop);
    }
    invalid_.clip(Intrvl<unsigned int>(drop, n_));
    invalid_ -= drop;
    invalid_.normalise();
    n_ -= drop;

    std::map<uint32_t, float> moved;
    for (auto it = offsets_.lower_bound(drop); it != offsets_.end(); ++it)
        moved.emplace_hint(moved.end(), it->first - drop, it->second);
    offsets_ = std::move(moved);

    const float last = static_cast<float>(n_);
    std::erase_if(pairs_, [last](const std::pair<float, float>& p) { return p.first > last; });
    stats_valid_ = false;
    return *this;
}

ORV_ACQ_Analogue_Data ORV_ACQ_Analogue_Data::slice(const size_t& from, const size_t& to) const
{
    if (to < from || from >= n_ || to >= n_)
        ORV_THROW(std::out_of_range,
                  "ORV_ACQ_Analogue_Data ORV_ACQ_Analogue_Data::slice(const size_t&, const size_t&)");
    const uint32_t first = static_cast<uint32_t>(from);
    const uint32_t last = static_cast<uint32_t>(to);

    ORV_ACQ_Analogue_Data result;
    result.n_ = last - first + 1;
    const std::vector<float>& samples = samples_.get();
    result.samples_.edit().assign(samples.begin() + first, samples.begin() + last + 1);
    result.invalid_ = invalid_;
    result.invalid_.clip(Intrvl<unsigned int>(first, last));
    result.invalid_ -= first;
    result.invalid_.normalise();
    result.factor_ = factor_;
    result.description_ = description_;
    result.label_ = label_;

    for (auto it = offsets_.lower_bound(first); it != offsets_.end() && it->first <= last; ++it)
        result.offsets_.emplace_hint(result.offsets_.end(), it->first - first, it->second);
    if (result.offsets_.empty() && has_offsets())
        result.offsets_[0] = offset(first);

    const float lo = static_cast<float>(from);
    const float hi = static_cast<float>(to);
    for (const auto& [position, value] : pairs_)
        if (position >= lo && position <= hi)
            result.pairs_.emplace_back(position - lo, value);
    return result;
}

void ORV_ACQ_Analogue_Data::clear()
{
    n_ = 0;
    samples_ = Shared();
    invalid_.clear();
    offsets_.clear();
    pairs_.clear();
    stats_valid_ = false;
}
