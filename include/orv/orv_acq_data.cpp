#include "orv/orv_acq_data.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "orv/orv_interpolating_vector.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "vala/vala_nacq_file.h"

namespace {

const char* const timestamp_signature = "Timestamp ORV_ACQ_Data::timestamp(const size_t&)";

// The least bytes a stored channel takes: its counts, factor or value and the byte
// counts of its strings.
constexpr size_t min_analogue_bytes = 24;
constexpr size_t min_digital_bytes = 20;
// An anchor: index, seconds and microseconds.
constexpr size_t anchor_bytes = 12;

// A time value of seconds (whole seconds, and microseconds rounded half up).
Timestamp seconds_to_time(const double& seconds)
{
    const double whole = std::trunc(seconds);
    const double micro = std::trunc((seconds - whole) * 1000000.0 + 0.5);
    return Timestamp(static_cast<int64_t>(whole), static_cast<int64_t>(micro));
}

template <class Channel>
const Channel* find_by_label(const std::vector<Channel>& channels, const std::string& name, const bool& regex)
{
    for (const Channel& channel : channels) {
        const std::string& label = channel.name();
        if (regex ? Convert::regex_match(label, name) : label == name)
            return &channel;
    }
    return nullptr;
}

// Detector samples of a previous-generation file above this many volts count as on.
constexpr float detector_threshold = 1.8f;

// Far more channels than any station records (their labels have two digits).
constexpr unsigned max_channels = 65535;

} // namespace

ORV_ACQ_Data::ORV_ACQ_Data()
{
    anchors_.emplace(0, Timestamp::now());
}

ORV_ACQ_Data::ORV_ACQ_Data(const unsigned& rate, const unsigned& n_analogue, const unsigned& n_digital,
                           const unsigned& n_samples, const unsigned& block_number)
    : rate_(rate), n_samples_(n_samples), block_number_(block_number)
{
    anchors_.emplace(0, Timestamp::now());
    add_a(n_analogue);
    add_d(n_digital);
}

ORV_ACQ_Data::ORV_ACQ_Data(const ORV_Packed_Object& packed)
{
    unpack_new(packed);
}

ORV_ACQ_Data::ORV_ACQ_Data(const Vala_NACQ_File& file, const unsigned& detector_channels, float hour_correction)
    : rate_(file.rate()), n_samples_(file.samples())
{
    static_assert(std::endian::native == std::endian::little, "samples are stored little-endian");
    if (!file.has_data())
        ORV_THROW(std::invalid_argument, "The .nacq file holds no samples: its header has no end (a zero byte)");
    if (detector_channels > file.channels())
        ORV_THROW(std::invalid_argument, "The .nacq file has " + std::to_string(file.channels()) + " channels, fewer than the " +
                                             std::to_string(detector_channels) + " detector channels of the lanes");
    // Without samples the sample block cannot bound the channel count, and each
    // channel is an object of its own: a damaged header must not make billions.
    if (file.channels() > max_channels)
        ORV_THROW(std::invalid_argument, "The .nacq file declares " + std::to_string(file.channels()) +
                                             " channels, more than " + std::to_string(max_channels));

    // Whole seconds of the correction, cut toward zero.
    const float shift = std::fabs(hour_correction) * 60 * 60;
    if (!(shift < 1e15f))
        ORV_THROW(std::invalid_argument, "The time correction of " + std::to_string(hour_correction) +
                                             " hours is out of range");
    const int64_t seconds = static_cast<int64_t>(shift) * (hour_correction < 0 ? -1 : 1);
    anchors_.emplace(0, Timestamp(file.timestamp().sec() + seconds, file.timestamp().usec()));

    const size_t n = file.samples();
    const char* next = file.data();
    std::vector<float> samples(n);
    const auto take_channel = [&] {
        if (n > 0)
            std::memcpy(samples.data(), next, n * sizeof(float));
        next += n * sizeof(float);
    };

    // All channels at once: adding them one by one would move the earlier ones each time.
    add_d(detector_channels);
    add_a(file.channels() - detector_channels);
    for (unsigned i = 0; i < detector_channels; ++i) {
        take_channel();
        ORV_ACQ_Digital_Data& channel = d(i);
        channel.set_intervals(threshold_intervals(samples, detector_threshold, 0.0f));
        channel.set_label(std::string("s").append(std::to_string(i / 2 + 1)).append(std::to_string(i % 2 + 1)));
        channel.set_description("nacq channel " + std::to_string(i + 1));
    }
    for (unsigned j = detector_channels; j < file.channels(); ++j) {
        ORV_ACQ_Analogue_Data& channel = a(j - detector_channels);
        channel.set_label(std::string("w").append(Convert::unsigned2str(j + 1 - detector_channels, 2)));
        channel.set_description("nacq channel " + std::to_string(j + 1));
        // The new channel holds n samples already; they are filled in place.
        if (n > 0)
            std::memcpy(channel.samples_.edit().data(), next, n * sizeof(float));
        next += n * sizeof(float);
    }
}

ORV_ACQ_Data::ORV_ACQ_Data(const ORV_ACQ_Data& other, without_channels)
    : ORV_Object_Class(other), rate_(other.rate_), block_number_(other.block_number_), temp_and_volt_(other.temp_and_volt_)
{
}

ORV_ACQ_Data::~ORV_ACQ_Data() = default;

std::string ORV_ACQ_Data::static_class_name()
{
    return "acqdata";
}

Timestamp ORV_ACQ_Data::timestamp() const
{
    return timestamp(0, true);
}

std::string ORV_ACQ_Data::filename() const
{
    if (anchors_.empty())
        return ORV_Object::filename();
    return timestamp_filename();
}

std::string ORV_ACQ_Data::timestamp_filename() const
{
    return timestamp(0, false).date_time_string("-", true) + "." + class_name();
}

void ORV_ACQ_Data::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, rate_);
    ::marshal(cdr, number_of_analogue_channels());
    ::marshal(cdr, n_samples_);
    ::marshal(cdr, static_cast<uint32_t>(anchors_.size()));
    for (const auto& [index, time] : anchors_) {
        ::marshal(cdr, index);
        ::marshal(cdr, time);
    }
    temp_and_volt_.marshal(cdr);
    ::marshal(cdr, block_number_);
    for (const auto& channel : analogue_)
        channel.marshal(cdr);
    ::marshal(cdr, number_of_digital_channels());
    for (const auto& channel : digital_)
        channel.marshal(cdr);
}

void ORV_ACQ_Data::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    // Read into a new block and take it over whole, so that a damaged stream leaves
    // this block as it was.
    uint32_t rate = 0;
    uint32_t n_samples = 0;
    uint32_t block_number = 0;
    std::map<uint32_t, Timestamp> anchors;
    ORV_Temp_And_Volt temp_and_volt;

    ::demarshal(cdr, rate);
    const ACE_CDR::ULong n_analogue = orv_cdr::read_count(cdr, min_analogue_bytes);
    ::demarshal(cdr, n_samples);
    const ACE_CDR::ULong n_anchors = orv_cdr::read_count(cdr, anchor_bytes);
    for (ACE_CDR::ULong i = 0; i < n_anchors && cdr.good_bit(); ++i) {
        uint32_t index = 0;
        Timestamp time;
        ::demarshal(cdr, index);
        ::demarshal(cdr, time);
        if (cdr.good_bit())
            anchors.insert_or_assign(index, time);
    }
    temp_and_volt.demarshal(cdr, version);
    ::demarshal(cdr, block_number);
    // Channels are added as they are read, so a count that the channels do not back
    // up costs no more than the channels read.
    std::vector<ORV_ACQ_Analogue_Data> analogue;
    for (ACE_CDR::ULong i = 0; i < n_analogue && cdr.good_bit(); ++i)
        analogue.emplace_back().demarshal(cdr, version);
    const ACE_CDR::ULong n_digital = orv_cdr::read_count(cdr, min_digital_bytes);
    std::vector<ORV_ACQ_Digital_Data> digital;
    for (ACE_CDR::ULong i = 0; i < n_digital && cdr.good_bit(); ++i)
        digital.emplace_back().demarshal(cdr, version);

    rate_ = rate;
    n_samples_ = n_samples;
    block_number_ = block_number;
    anchors_ = std::move(anchors);
    temp_and_volt_ = std::move(temp_and_volt);
    analogue_ = std::move(analogue);
    digital_ = std::move(digital);
}

void ORV_ACQ_Data::set_block_number(const unsigned& block_number)
{
    block_number_ = block_number;
}

void ORV_ACQ_Data::set_temp_and_volt(const ORV_Temp_And_Volt& temp_and_volt)
{
    temp_and_volt_ = temp_and_volt;
}

void ORV_ACQ_Data::set_timestamps(const std::map<uint32_t, Timestamp>& timestamps)
{
    anchors_ = timestamps;
}

void ORV_ACQ_Data::set_timestamp(const unsigned& index, const Timestamp& time)
{
    anchors_.insert_or_assign(index, time);
}

Timestamp ORV_ACQ_Data::timestamp(const size_t& index, const bool& nearest) const
{
    if (anchors_.empty())
        ORV_THROW(std::out_of_range, timestamp_signature);

    if (!nearest) {
        const auto& [k, t] = *anchors_.begin();
        if (index == k)
            return t;
        if (rate_ == 0)
            ORV_THROW(std::invalid_argument, timestamp_signature);
        const uint32_t distance = index > k ? static_cast<uint32_t>(index - k) : static_cast<uint32_t>(k - index);
        const Timestamp offset = seconds_to_time(static_cast<double>(distance) / static_cast<double>(rate_));
        const ACE_Time_Value& base = t.time_value();
        const ACE_Time_Value& step = offset.time_value();
        if (index < k)
            return Timestamp(base.sec() - step.sec(), base.usec() - step.usec());
        return Timestamp(base.sec() + step.sec(), base.usec() + step.usec());
    }

    size_t best = no_block_number;
    const Timestamp* found = nullptr;
    for (const auto& [k, t] : anchors_) {
        if (k == index)
            return t;
        const size_t distance = k > index ? k - index : index - k;
        if (distance < best) {
            best = distance;
            found = &t;
        }
    }
    return found != nullptr ? *found : Timestamp::now();
}

ORV_ACQ_Analogue_Data& ORV_ACQ_Data::a(const size_t& i)
{
    return analogue_.at(i);
}

const ORV_ACQ_Analogue_Data& ORV_ACQ_Data::a(const size_t& i) const
{
    return analogue_.at(i);
}

ORV_ACQ_Digital_Data& ORV_ACQ_Data::d(const size_t& i)
{
    return digital_.at(i);
}

const ORV_ACQ_Digital_Data& ORV_ACQ_Data::d(const size_t& i) const
{
    return digital_.at(i);
}

const ORV_ACQ_Analogue_Data& ORV_ACQ_Data::a(const std::string& name, const bool& regex) const
{
    const ORV_ACQ_Analogue_Data* channel = find_by_label(analogue_, name, regex);
    if (channel == nullptr)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Analogue_Data ORV_ACQ_Data::a(const std::string&) const");
    return *channel;
}

const ORV_ACQ_Digital_Data& ORV_ACQ_Data::d(const std::string& name, const bool& regex) const
{
    const ORV_ACQ_Digital_Data* channel = find_by_label(digital_, name, regex);
    if (channel == nullptr)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Digital_Data ORV_ACQ_Data::d(const std::string&) const");
    return *channel;
}

bool ORV_ACQ_Data::has_d(const std::string& name, const bool& regex) const
{
    return find_by_label(digital_, name, regex) != nullptr;
}

namespace {
// Room for n more channels, grown geometrically: cores add channels one at a time, and an
// exact reserve would move every channel on every call.
template <typename Channels>
void grow_for(Channels& channels, const unsigned& n)
{
    const size_t needed = channels.size() + n;
    if (needed > channels.capacity())
        channels.reserve(std::max(needed, 2 * channels.capacity()));
}
} // namespace

uint32_t ORV_ACQ_Data::add_a(const unsigned& n)
{
    const uint32_t first = number_of_analogue_channels();
    grow_for(analogue_, n);
    for (unsigned i = 0; i < n; ++i)
        analogue_.emplace_back(n_samples_);
    return first;
}

uint32_t ORV_ACQ_Data::add_a(std::vector<float>&& samples)
{
    if (samples.size() != n_samples_)
        ORV_THROW(std::runtime_error, "uint32_t ORV_ACQ_Data::add_a(std::vector<float>&&)");
    const uint32_t index = number_of_analogue_channels();
    grow_for(analogue_, 1);
    ORV_ACQ_Analogue_Data& channel = analogue_.emplace_back();
    channel.n_ = n_samples_;
    channel.samples_.edit() = std::move(samples);
    return index;
}

uint32_t ORV_ACQ_Data::add_d(const unsigned& n)
{
    const uint32_t first = number_of_digital_channels();
    grow_for(digital_, n);
    for (unsigned i = 0; i < n; ++i)
        digital_.emplace_back(n_samples_, 1.0f);
    return first;
}

void ORV_ACQ_Data::remove_d(const std::string& pattern)
{
    std::erase_if(digital_,
                  [&pattern](const ORV_ACQ_Digital_Data& channel) { return Convert::regex_match(channel.name(), pattern); });
}

bool ORV_ACQ_Data::compatible(const ORV_ACQ_Data& other) const
{
    return rate_ == other.rate_ && analogue_.size() == other.analogue_.size() &&
           digital_.size() == other.digital_.size();
}

ORV_ACQ_Data& ORV_ACQ_Data::operator+=(const ORV_ACQ_Data& other)
{
    if (!compatible(other))
        ORV_THROW(std::invalid_argument, "ORV_ACQ_Data& ORV_ACQ_Data::operator+= (const ORV_ACQ_Data&)");
    if (&other == this) {
        const ORV_ACQ_Data copy(other);
        return *this += copy;
    }
    for (size_t i = 0; i < analogue_.size(); ++i)
        if (!analogue_[i].empty() && !other.analogue_[i].empty())
            analogue_[i] += other.analogue_[i];
    for (size_t j = 0; j < digital_.size(); ++j)
        digital_[j] += other.digital_[j];
    temp_and_volt_ = other.temp_and_volt_;
    for (const auto& [index, time] : other.anchors_)
        anchors_.insert_or_assign(index + n_samples_, time);
    n_samples_ += other.n_samples_;
    return *this;
}

ORV_ACQ_Data& ORV_ACQ_Data::operator-=(const size_t& n)
{
    // Every check before the first change: a channel that cannot drop n samples
    // refuses with its own error, analogue channels first; the block's own count
    // comes last (it is the only check for a block without such channels).
    for (auto& channel : analogue_)
        if (!channel.empty() && n > channel.number_of_samples())
            channel -= n;
    for (auto& channel : digital_)
        if (n > channel.number_of_samples())
            channel -= n;
    if (n > n_samples_)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Data& ORV_ACQ_Data::operator-= (const size_t&)");

    for (auto& channel : analogue_)
        if (!channel.empty())
            channel -= n;
    for (auto& channel : digital_)
        channel -= n;
    const uint32_t drop = static_cast<uint32_t>(n);
    std::map<uint32_t, Timestamp> moved;
    for (auto it = anchors_.lower_bound(drop); it != anchors_.end(); ++it)
        moved.emplace_hint(moved.end(), it->first - drop, it->second);
    anchors_ = std::move(moved);
    n_samples_ -= drop;
    return *this;
}

ORV_ACQ_Data ORV_ACQ_Data::slice(const size_t& from, const size_t& to) const
{
    std::vector<ORV_ACQ_Analogue_Data> analogue;
    analogue.reserve(analogue_.size());
    for (const auto& channel : analogue_)
        analogue.push_back(channel.empty() ? channel : channel.slice(from, to));
    std::vector<ORV_ACQ_Digital_Data> digital;
    digital.reserve(digital_.size());
    for (const auto& channel : digital_)
        digital.push_back(channel.slice(from, to));
    if (to < from || to >= n_samples_)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Data ORV_ACQ_Data::slice(const size_t&, const size_t&) const");

    ORV_ACQ_Data result(*this, without_channels{});
    result.analogue_ = std::move(analogue);
    result.digital_ = std::move(digital);
    result.n_samples_ = static_cast<uint32_t>(to - from + 1);
    const uint32_t first = static_cast<uint32_t>(from);
    for (auto it = anchors_.lower_bound(first); it != anchors_.end() && it->first <= to; ++it)
        result.anchors_.emplace_hint(result.anchors_.end(), it->first - first, it->second);
    if (result.anchors_.empty())
        result.anchors_.emplace(0, timestamp(from, false));
    return result;
}

Intervals<float> ORV_ACQ_Data::threshold_intervals(const std::vector<float>& samples, const float& threshold,
                                                   const float& offset)
{
    Intervals<float> runs;
    const auto high = [&](size_t i) { return samples[i] - offset > threshold; };
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!high(i))
            continue;
        const size_t first = i;
        while (i + 1 < samples.size() && high(i + 1))
            ++i;
        runs.add(Intrvl<float>(static_cast<float>(first), static_cast<float>(i)));
    }
    return runs;
}

namespace {

const char* const text_table_signature =
    "std::vector<std::string> ORV_ACQ_Data::text_table(const unsigned&, const bool&, const bool&, const bool&, "
    "const bool&, const bool&, const unsigned&) const";

// The most characters printf's %g writes for a float ("-1.17549e-38").
constexpr size_t max_cell_chars = 16;

// Writes value as printf's %g does (six significant digits).
inline char* put_float(char* out, const float& value)
{
    return std::to_chars(out, out + max_cell_chars, value, std::chars_format::general, 6).ptr;
}

// Closed membership of whole sample positions in a set of on-intervals, asked for
// windows that move forward: the members are put in order once and a cursor skips
// those that end before the window.
class Marks {
public:
    explicit Marks(const Intervals<float>& marks)
    {
        for (size_t i = 0; i < marks.size(); ++i) {
            const Intrvl<float> m = marks[i];
            if (m.l() <= m.r()) // ends that are not numbers contain nothing
                spans_.emplace_back(m.l(), m.r());
        }
        std::sort(spans_.begin(), spans_.end());
        // Joining members that overlap or touch keeps the union, so membership stays.
        size_t kept = 0;
        for (const auto& span : spans_) {
            if (kept > 0 && span.first <= spans_[kept - 1].second)
                spans_[kept - 1].second = std::max(spans_[kept - 1].second, span.second);
            else
                spans_[kept++] = span;
        }
        spans_.resize(kept);
    }

    // Whether some position first + u (u = 0 .. count - 1, as a float) lies in a member.
    // Windows must not move backwards between calls.
    bool any(const uint64_t& first, const uint64_t& count)
    {
        const float lo = static_cast<float>(first);
        while (next_ < spans_.size() && spans_[next_].second < lo)
            ++next_;
        if (count == 1)
            return next_ < spans_.size() && spans_[next_].first <= lo;
        const float hi = static_cast<float>(first + count - 1);
        for (size_t i = next_; i < spans_.size() && spans_[i].first <= hi; ++i) {
            // The smallest whole position in both the member and the window.
            const float from = std::ceil(std::max(spans_[i].first, lo));
            if (from <= std::min(spans_[i].second, hi))
                return true;
        }
        return false;
    }

private:
    std::vector<std::pair<float, float>> spans_;
    size_t next_ = 0;
};

} // namespace

std::vector<std::string> ORV_ACQ_Data::text_table(const unsigned& n_axle, const bool& include_empty,
                                                  const bool& axles, const bool& raw, const bool& digital,
                                                  const bool& header, const unsigned& step) const
{
    if (step == 0)
        ORV_THROW(std::invalid_argument, text_table_signature);

    // The analogue columns: channels with samples, and their offsets.
    struct Column {
        const float* samples; // null for a channel without samples
        float offset;
    };
    std::vector<Column> columns;
    const uint64_t rows = (static_cast<uint64_t>(n_samples_) + step - 1) / step;
    for (const auto& channel : analogue_) {
        if (channel.empty()) {
            if (include_empty)
                columns.push_back({nullptr, 0.0f});
            continue;
        }
        // The last window must lie inside the channel: its checked access refuses
        // before any line is made.
        if (rows > 0) {
            const uint64_t end = (rows - 1) * step + step - 1;
            if (end >= channel.number_of_samples())
                (void)channel[static_cast<size_t>(end)];
        }
        const bool subtract = !raw && channel.has_offsets();
        columns.push_back({channel.samples_.get().data(), subtract ? channel.offset(0) : 0.0f});
    }
    if (rows > 0 && rate_ == 0)
        ORV_THROW(std::invalid_argument, text_table_signature);

    std::vector<Marks> marks;
    if (digital)
        for (const auto& channel : digital_)
            marks.emplace_back(channel.intervals().widen(1.0f));
    if (axles) {
        for (unsigned k = 1; k <= n_axle; ++k) {
            const std::string name = "axle" + std::to_string(k);
            marks.emplace_back(has_d(name, true) ? d(name, true).intervals().widen(1.0f) : Intervals<float>());
        }
    }

    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(rows) + (header ? 1 : 0));
    if (header) {
        std::string line = "t";
        for (size_t i = 0; i < analogue_.size(); ++i)
            if (include_empty || !analogue_[i].empty())
                line += "\tA" + Convert::unsigned2str(static_cast<unsigned>(i + 1), 2) + ":" + analogue_[i].name();
        if (digital)
            for (size_t j = 0; j < digital_.size(); ++j)
                line += "\tD" + Convert::unsigned2str(static_cast<unsigned>(j + 1), 2) + ":" + digital_[j].name();
        lines.push_back(std::move(line));
    }

    const size_t n_cells = 1 + columns.size() + marks.size();
    std::vector<char> buffer(n_cells * (max_cell_chars + 1));
    const float divisor = static_cast<float>(step);
    for (uint64_t t = 0; t < n_samples_; t += step) {
        char* out = buffer.data();
        out = put_float(out, static_cast<float>(static_cast<double>(t) / static_cast<double>(rate_)));
        for (const Column& column : columns) {
            *out++ = '\t';
            if (column.samples == nullptr) {
                *out++ = '0';
                continue;
            }
            float sum = 0.0f;
            for (uint64_t u = 0; u < step; ++u)
                sum += column.samples[t + u];
            out = put_float(out, sum / divisor - column.offset);
        }
        for (Marks& m : marks) {
            *out++ = '\t';
            *out++ = m.any(t, step) ? '1' : '0';
        }
        lines.emplace_back(buffer.data(), out);
    }
    return lines;
}

namespace {

const char* const weighted_levels_signature =
    "std::vector<float> ORV_ACQ_Data::weighted_levels(const std::set<unsigned>&, const Intrvl<unsigned int>&, "
    "const Intrvl<unsigned int>&, const std::vector<float>&, std::pair<float, float>&, "
    "const std::map<unsigned, unsigned>*, const ORV_Interpolating_Vector*) const";

} // namespace

std::vector<float> ORV_ACQ_Data::weighted_levels(const std::set<unsigned>& channels, const Intrvl<unsigned int>& first,
                                                 const Intrvl<unsigned int>& second, const std::vector<float>& factors,
                                                 std::pair<float, float>& peak_to_peak,
                                                 const std::map<unsigned, unsigned>* percentages,
                                                 const ORV_Interpolating_Vector* baseline) const
{
    peak_to_peak = {0.0f, 0.0f};
    std::vector<float> levels(2, 0.0f);

    unsigned count = 0;
    for (const unsigned ch : channels)
        if (a(ch).valid(true))
            ++count;
    if (count == 0)
        return levels;

    // The channels that are summed: the usable ones of the set, or with percentages
    // the usable ones of the percentage map.
    struct Term {
        const ORV_ACQ_Analogue_Data* channel;
        float offset;
        float factor;
        unsigned percentage;
    };
    std::vector<Term> terms;
    const auto add_term = [&](const unsigned& ch, const unsigned& percentage) {
        const ORV_ACQ_Analogue_Data& channel = a(ch);
        if (!channel.valid(true))
            return;
        if (ch >= factors.size())
            ORV_THROW(std::out_of_range, weighted_levels_signature);
        terms.push_back({&channel, channel.offset(0), factors[ch], percentage});
    };
    if (percentages != nullptr)
        for (const auto& [ch, percentage] : *percentages)
            add_term(ch, percentage);
    else
        for (const unsigned ch : channels)
            add_term(ch, 0);
    if (terms.empty())
        return levels;

    const Intrvl<unsigned int> ranges[2] = {first, second};
    float* widths[2] = {&peak_to_peak.first, &peak_to_peak.second};
    for (int range = 0; range < 2; ++range) {
        const unsigned l = ranges[range].l();
        const unsigned r = ranges[range].r();
        if (l >= r)
            continue;
        // A range past a channel's last sample fails in its checked access.
        for (const Term& term : terms)
            (void)(*term.channel)[r - 1];

        float sum = 0.0f;
        float hi = -std::numeric_limits<float>::max();
        float lo = std::numeric_limits<float>::max();
        for (unsigned i = l; i < r; ++i) {
            float v = 0.0f;
            for (const Term& term : terms) {
                const float x = term.channel->samples_.get()[i] - term.offset;
                if (percentages != nullptr)
                    v = static_cast<float>(v + 0.01 * x * term.factor * term.percentage);
                else
                    v += x * term.factor;
            }
            v /= static_cast<float>(count);
            if (baseline != nullptr)
                v -= baseline->y(static_cast<float>(i), true, false);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            sum += v;
        }
        levels[range] = sum / static_cast<float>(r - l);
        *widths[range] = hi - lo;
    }
    return levels;
}
