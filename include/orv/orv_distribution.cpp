#include "orv/orv_distribution.h"

#include <stdexcept>

#include "orv/orv_conf.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/timestamp.h"
#include "utils/vectorutils.h"

namespace {

// Channel number k - 1 of a key "ch<k>_..." that matched the pattern as a whole; false
// when the key does not match.
bool channel_of_key(const std::string& key, const std::string& pattern, unsigned& channel)
{
    std::vector<std::string> groups;
    if (!Convert::regex_groups(key, pattern, groups) || groups.empty())
        return false;
    channel = Convert::str2unsigned(groups[0]) - 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// ORV_Strip_Channels

ORV_Strip_Channels::ORV_Strip_Channels() = default;
ORV_Strip_Channels::~ORV_Strip_Channels() = default;

void ORV_Strip_Channels::marshal(ACE_OutputCDR& cdr) const
{
    orv_cdr::write_count(cdr, strips.size());
    for (const ORV_Single_Strip_Channels& strip : strips) {
        orv_cdr::write_count(cdr, strip.size());
        for (const auto& [channel, percent] : strip) {
            ::marshal(cdr, channel);
            ::marshal(cdr, percent);
        }
    }
}

void ORV_Strip_Channels::demarshal(ACE_InputCDR& cdr, const unsigned& /*version*/)
{
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 4);
    strips.resize(n);
    for (ORV_Single_Strip_Channels& strip : strips) {
        const ACE_CDR::ULong pairs = orv_cdr::read_count(cdr, 8);
        strip.clear();
        for (ACE_CDR::ULong i = 0; i < pairs; ++i) {
            unsigned channel = 0;
            unsigned percent = 0;
            ::demarshal(cdr, channel);
            ::demarshal(cdr, percent);
            strip.insert({channel, percent});
        }
    }
}

void ORV_Strip_Channels::conf(const ORV_Conf& conf)
{
    const unsigned n = conf.getUnsigned("global", "number_of_strips");
    if (n > max_strips)
        ORV_THROW(std::invalid_argument, "ORV_Strip_Channels::conf()");
    strips.clear();
    strips.resize(n);
    for (unsigned s = 1; s <= n; ++s) {
        const std::vector<std::string> tokens =
            conf.getStringVector("global", "channels_strip" + Convert::unsigned2str(s, 0));
        for (const std::string& token : tokens) {
            const ParseLine pieces(token, "%", 0, true);
            if (pieces.size() == 1)
                strips[s - 1].insert({pieces.getUnsigned(0) - 1, 100});
            else
                strips[s - 1].insert({pieces.getUnsigned(1) - 1, pieces.getUnsigned(0)});
        }
    }
}

std::set<unsigned> ORV_Strip_Channels::channels() const
{
    std::set<unsigned> all;
    for (const ORV_Single_Strip_Channels& strip : strips)
        for (const auto& pair : strip)
            all.insert(pair.first);
    return all;
}

void ORV_Strip_Channels::single_strip(const std::set<unsigned>& channels)
{
    strips.assign(1, ORV_Single_Strip_Channels());
    for (unsigned c : channels)
        strips[0].insert({c, 100});
}

// ---------------------------------------------------------------------------------------
// ORV_MP_Factors

ORV_MP_Factors::ORV_MP_Factors() = default;
ORV_MP_Factors::~ORV_MP_Factors() = default;

void ORV_MP_Factors::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, factors_);
    ::marshal(cdr, n_);
    ::marshal(cdr, global_);
}

void ORV_MP_Factors::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, factors_, version);
    ::demarshal(cdr, n_);
    ::demarshal(cdr, global_);
}

void ORV_MP_Factors::conf(const ORV_Conf& conf)
{
    factors_.clear();
    global_ = 1.0f;
    n_ = conf.getUnsigned("global", "number_of_channels");
    for (const std::string& key : conf.keys("factors")) {
        unsigned channel = 0;
        if (!channel_of_key(key, "^ch(\\d+)_factor$", channel))
            continue;
        // Channels count from 1 in the keys: a channel 0 would wrap to the largest
        // channel number and make the channel count 0.
        if (channel == static_cast<unsigned>(-1))
            ORV_THROW(std::invalid_argument, "ORV_MP_Factors::conf()");
        factors_[channel] = conf.getFloat("factors", key);
    }
    n_ = factors_.empty() ? 0 : factors_.rbegin()->first + 1;
    compute_global();
}

float ORV_MP_Factors::factor(const unsigned& channel) const
{
    const auto f = factors_.find(channel);
    return (f == factors_.end() ? 1.0f : f->second) * global_;
}

void ORV_MP_Factors::compute_global()
{
    float g = static_cast<float>(n_);
    for (const auto& entry : factors_)
        g = static_cast<float>(g + (entry.second - 1.0));
    global_ = g == 0.0f ? 1.0f : static_cast<float>(n_ * 1.0 / g);
}

bool ORV_MP_Factors::operator==(const ORV_MP_Factors& other) const
{
    return n_ == other.n_ && factors_ == other.factors_;
}

// ---------------------------------------------------------------------------------------
// ORV_MP_Time_Factors

ORV_MP_Time_Factors::ORV_MP_Time_Factors() = default;
ORV_MP_Time_Factors::~ORV_MP_Time_Factors() = default;

void ORV_MP_Time_Factors::marshal(ACE_OutputCDR& cdr) const
{
    orv_cdr::write_count(cdr, factors_.size());
    for (const auto& [channel, vector] : factors_) {
        ::marshal(cdr, channel);
        vector.marshal(cdr);
    }
}

void ORV_MP_Time_Factors::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    // Each entry holds at least its channel and the vector's step, start and count.
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 16);
    factors_.clear();
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        unsigned channel = 0;
        ::demarshal(cdr, channel);
        ORV_Interpolating_Vector vector;
        vector.demarshal(cdr, version);
        if (!cdr.good_bit())
            break;
        factors_[channel] = vector;
    }
}

void ORV_MP_Time_Factors::conf(const ORV_Conf& conf)
{
    factors_.clear();
    const ParseLine dates(conf.getString("global", "datestamps"));
    if (dates.size() < 2)
        ORV_THROW(std::invalid_argument, "ORV_MP_Factors::conf()");
    std::vector<float> abscissae;
    abscissae.reserve(dates.size());
    for (const std::string& date : dates.tokens())
        abscissae.push_back(static_cast<float>(Timestamp(date, "-").as_double()));

    for (const std::string& key : conf.keys("factors")) {
        unsigned channel = 0;
        if (!channel_of_key(key, "^ch(\\d+)_f$", channel))
            continue;
        const ParseLine values(conf.getString("factors", key));
        if (values.size() != abscissae.size())
            ORV_THROW(std::invalid_argument, "ORV_MP_Factors::conf()");
        factors_[channel] =
            ORV_Interpolating_Vector(abscissae, values.getFloatVector(), ORV_Interpolating_Vector::kLinear);
    }
}

float ORV_MP_Time_Factors::factor(const unsigned& channel, const Timestamp& time) const
{
    const auto it = factors_.find(channel);
    if (it == factors_.end())
        return 1.0f;
    return 1.0f / it->second.y(static_cast<float>(time.as_double()), true, false);
}

// ---------------------------------------------------------------------------------------
// ORV_Distribution

ORV_Distribution::ORV_Distribution() = default;
ORV_Distribution::~ORV_Distribution() = default;

void ORV_Distribution::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, values);
}

void ORV_Distribution::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    if (version < 12)
        ORV_THROW(std::invalid_argument, "ORV_Distribution::demarshal()");
    ::demarshal(cdr, values, version);
    if (version < 13) {
        unsigned dropped = 0;
        ::demarshal(cdr, dropped);
    }
}

void ORV_Distribution::add_to_average(const ORV_Object* other, const bool& first)
{
    if (!other || other->class_name() != static_class_name())
        ORV_THROW(std::invalid_argument, "ORV_Distribution::add_to_average()");
    const ORV_Distribution& o = static_cast<const ORV_Distribution&>(*other);
    if (first || values.empty()) {
        values = o.values;
        return;
    }
    if (channels(*this) != channels(o))
        ORV_THROW(std::invalid_argument, "ORV_Distribution::add_to_average()");
    for (auto& [channel, value] : values)
        value += o.values.at(channel);
}

ORV_Distribution::Values ORV_Distribution::mp_corrected(const ORV_MP_Factors& factors, const bool& normalise) const
{
    Values corrected = values;
    if (!(factors == ORV_MP_Factors())) {
        for (const auto& [channel, factor] : factors.factors()) {
            const auto v = corrected.find(channel);
            if (v != corrected.end())
                v->second = factor * v->second;
        }
    }
    return normalise ? normalised(corrected) : corrected;
}

std::vector<float> ORV_Distribution::strip_factors(const ORV_Strip_Channels& strips,
                                                   const ORV_MP_Factors& factors) const
{
    const Values w = mp_corrected(factors, true);
    std::vector<float> row;
    row.reserve(strips.strips.size());
    for (const ORV_Single_Strip_Channels& strip : strips.strips) {
        double share = 0.0;
        for (const auto& [channel, percent] : strip) {
            const auto v = w.find(channel);
            if (v != w.end())
                share += static_cast<long double>(factors.factor(channel)) * v->second * percent * 0.01L;
        }
        row.push_back(static_cast<float>(share));
    }
    float total = 0.0f;
    for (float f : row)
        total += f;
    if (total != 0.0f)
        row = vu::operator*(row, 1.0f / total);
    return row;
}

std::set<unsigned> ORV_Distribution::channels(const ORV_Distribution& distribution)
{
    std::set<unsigned> all;
    for (const auto& entry : distribution.values)
        all.insert(all.end(), entry.first);
    return all;
}

float ORV_Distribution::sum(const Values& values)
{
    float s = 0.0f;
    for (const auto& entry : values)
        s += entry.second;
    return s;
}

ORV_Distribution::Values ORV_Distribution::normalised(const Values& values)
{
    const float s = sum(values);
    Values copy = values;
    if (s != 0.0f)
        for (auto& entry : copy)
            entry.second /= s;
    return copy;
}

// ---------------------------------------------------------------------------------------
// ORV_Distributions

ORV_Distributions::ORV_Distributions() = default;
ORV_Distributions::~ORV_Distributions() = default;

void ORV_Distributions::marshal(ACE_OutputCDR& cdr) const
{
    orv_cdr::write_count(cdr, distributions.size());
    for (const auto& [lane, distribution] : distributions) {
        ::marshal(cdr, lane);
        distribution.marshal(cdr);
    }
    ::marshal(cdr, file_name_);
}

void ORV_Distributions::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    // Each entry holds at least its lane and its value count.
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 8);
    distributions.clear();
    for (ACE_CDR::ULong i = 0; i < n; ++i) {
        unsigned lane = 0;
        ::demarshal(cdr, lane);
        ORV_Distribution distribution;
        distribution.demarshal(cdr, version);
        if (!cdr.good_bit())
            orv_cdr::throw_invalid_contents();
        distributions.insert_or_assign(lane, std::move(distribution));
    }
    if (version >= 9)
        ::demarshal(cdr, file_name_);
}

std::string ORV_Distributions::filename() const
{
    return file_name_.empty() ? ORV_Object::filename() : file_name_;
}

void ORV_Distributions::set_filename(const std::string& name)
{
    file_name_ = Convert::strip_extension(name) + "." + class_name();
}

void ORV_Distributions::add_to_average(const ORV_Object* other, const bool& first)
{
    if (!other || other->class_name() != static_class_name())
        ORV_THROW(std::invalid_argument, "ORV_Distributions::add_to_average()");
    const ORV_Distributions& o = static_cast<const ORV_Distributions&>(*other);
    for (const auto& [lane, distribution] : o.distributions)
        distributions[lane].add_to_average(&distribution, first);
}

std::vector<std::vector<float>> ORV_Distributions::strip_factors(const ORV_Strip_Channels& strips,
                                                                 const ORV_MP_Factors& factors) const
{
    std::vector<std::vector<float>> rows;
    const size_t n = strips.strips.size();
    rows.reserve(n);
    for (size_t lane = 0; lane < n; ++lane) {
        const auto d = distributions.find(static_cast<unsigned>(lane));
        if (d == distributions.end())
            ORV_THROW(std::invalid_argument, "ORV_Distributions::strip_factors()");
        rows.push_back(d->second.strip_factors(strips, factors));
    }
    return rows;
}
