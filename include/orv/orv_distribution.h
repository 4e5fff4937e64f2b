// Load distributions over the measuring channels and the configuration objects the
// weighing cores apply to them: strips of channels, multiple-presence factors per
// channel, and multiple-presence factors that change with the date.
//
// Channels are 0-based everywhere here; configuration keys count them from 1
// ("ch1_factor", "channels_strip1 = 1, 2, 50%3").
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_interpolating_vector.h"
#include "orv/orv_object_class.h"
#include "utils/timestamp.h"

class ORV_Conf;

// One strip: (channel, percent) pairs, 100 percent meaning the whole channel.
using ORV_Single_Strip_Channels = std::set<std::pair<unsigned, unsigned>>;

// The channels that make up each strip of a bridge.
class ORV_Strip_Channels : public ORV_Object_Class<ORV_Strip_Channels> {
public:
    ORV_Strip_Channels();
    ORV_Strip_Channels(const ORV_Strip_Channels&) = default;
    ORV_Strip_Channels& operator=(const ORV_Strip_Channels&) = default;
    ~ORV_Strip_Channels() override;

    static std::string static_class_name() { return "strip_channels"; }
    // Strip count, then per strip its pair count and the pairs (channel, percent).
    void marshal(ACE_OutputCDR& cdr) const override;
    // An unreadable count, or one the stream cannot hold, throws
    // std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // No bridge is cut into more strips than this.
    static constexpr unsigned max_strips = 1024;

    // Replaces the strips by [global] number_of_strips strips, strip s filled from
    // channels_strip<s>: "c" gives (c - 1, 100), "p%c" gives (c - 1, p). A number of
    // strips above max_strips throws std::invalid_argument("ORV_Strip_Channels::conf()")
    // and leaves the strips as they were.
    void conf(const ORV_Conf& conf);
    // Every channel of any strip.
    std::set<unsigned> channels() const;
    // Replaces the strips by one strip holding each channel at 100 percent.
    void single_strip(const std::set<unsigned>& channels);

    std::vector<ORV_Single_Strip_Channels> strips;
};

// One factor per channel and a global factor that makes the factors average to 1
// over channels 0 .. n - 1 (a channel without a factor counts as 1).
class ORV_MP_Factors : public ORV_Object_Class<ORV_MP_Factors> {
public:
    ORV_MP_Factors();
    ORV_MP_Factors(const ORV_MP_Factors&) = default;
    ORV_MP_Factors& operator=(const ORV_MP_Factors&) = default;
    ~ORV_MP_Factors() override;

    static std::string static_class_name() { return "mpf"; }
    // Factor map, channel count, global factor.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Reads [factors] ch<k>_factor (k from 1) into channel k - 1; [global]
    // number_of_channels must be an unsigned number but the channel count becomes
    // the highest channel + 1. A key ch0_factor, which names no channel, throws
    // std::invalid_argument("ORV_MP_Factors::conf()").
    void conf(const ORV_Conf& conf);
    // The channel's factor (1 without one) times the global factor.
    float factor(const unsigned& channel) const;
    // The factors without the global factor.
    std::map<unsigned, float> factors() const { return factors_; }
    // Global factor = n / (n + sum of (factor - 1)), or 1 when that sum is 0.
    void compute_global();
    // Equal channel counts and factor maps; the global factor is not compared.
    bool operator==(const ORV_MP_Factors& other) const;

    uint32_t number_of_channels() const { return n_; }
    float global_factor() const { return global_; }

private:
    uint32_t n_ = 0;
    std::map<unsigned, float> factors_;
    float global_ = 1.0f;
};

// Per channel a factor that is a piecewise-linear function of the date: abscissae
// are dates in seconds (Timestamp::as_double, as floats), ordinates the factors.
class ORV_MP_Time_Factors : public ORV_Object_Class<ORV_MP_Time_Factors> {
public:
    ORV_MP_Time_Factors();
    ORV_MP_Time_Factors(const ORV_MP_Time_Factors&) = default;
    ORV_MP_Time_Factors& operator=(const ORV_MP_Time_Factors&) = default;
    ~ORV_MP_Time_Factors() override;

    static std::string static_class_name() { return "mptf"; }
    // Channel count, then per channel its number and its interpolating vector.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Reads the dates of [global] datestamps (at least two, "YYYY-MM-DD") and, for
    // every [factors] ch<k>_f, one factor per date for channel k - 1. Too few dates
    // or a factor list of another length throws
    // std::invalid_argument("ORV_MP_Factors::conf()").
    void conf(const ORV_Conf& conf);

    const std::map<unsigned, ORV_Interpolating_Vector>& factors() const { return factors_; }
    // 1 divided by the channel's curve at the time (extrapolated along its end
    // segments); 1 for a channel without a curve.
    float factor(const unsigned& channel, const Timestamp& time) const;

private:
    std::map<unsigned, ORV_Interpolating_Vector> factors_;
};

// The distribution of one lane's load over the channels: one value per channel.
class ORV_Distribution : public ORV_Object_Class<ORV_Distribution> {
public:
    using Values = std::map<unsigned, float>;

    ORV_Distribution();
    ORV_Distribution(const ORV_Distribution&) = default;
    ORV_Distribution& operator=(const ORV_Distribution&) = default;
    ~ORV_Distribution() override;

    static std::string static_class_name() { return "dist"; }
    // The value map.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Versions below 12 throw std::invalid_argument("ORV_Distribution::demarshal()");
    // version 12 streams carry one more word after the map, which is dropped.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // Sums another "dist" into this one: takes its values over when `first` is set
    // or this one is empty, else adds them channel by channel (both must hold the
    // same channels). Anything else throws
    // std::invalid_argument("ORV_Distribution::add_to_average()") and changes nothing.
    void add_to_average(const ORV_Object* other, const bool& first) override;

    // The values, each channel with a factor in the map multiplied by it (the global
    // factor is not applied; default factors leave the values as they are), then
    // normalised when asked.
    Values mp_corrected(const ORV_MP_Factors& factors, const bool& normalise) const;
    // One factor per strip: the share of the MP-corrected, normalised values that
    // the strip's channels carry, each channel weighted by its percent and its MP
    // factor; the row is scaled to a sum of 1 unless it sums to 0.
    std::vector<float> strip_factors(const ORV_Strip_Channels& strips, const ORV_MP_Factors& factors) const;

    static std::set<unsigned> channels(const ORV_Distribution& distribution);
    // Sum in ascending channel order, in single precision.
    static float sum(const Values& values);
    // Every value divided by the sum; unchanged when the sum is 0.
    static Values normalised(const Values& values);

    Values values;
};

// One distribution per lane (lanes from 0).
class ORV_Distributions : public ORV_Object_Class<ORV_Distributions> {
public:
    ORV_Distributions();
    ORV_Distributions(const ORV_Distributions&) = default;
    ORV_Distributions& operator=(const ORV_Distributions&) = default;
    ~ORV_Distributions() override;

    static std::string static_class_name() { return "dists"; }
    // Lane count, per lane its number and its distribution, then the file name.
    void marshal(ACE_OutputCDR& cdr) const override;
    // A lane count the stream cannot hold, or a distribution that cannot be read
    // whole, throws std::underflow_error("Invalid ACE_Message_Block contents"); the
    // lanes read before stay. The file name is read from version 9 on.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The set file name, else the object's rule.
    std::string filename() const override;
    // The name without its extension, ".dists".
    void set_filename(const std::string& name) override;
    // Adds another "dists" lane by lane (ORV_Distribution::add_to_average), making
    // an empty distribution for a lane not held yet; lanes only this set holds stay.
    // Another class throws std::invalid_argument("ORV_Distributions::add_to_average()").
    void add_to_average(const ORV_Object* other, const bool& first) override;

    // Row i: the strip factors of lane i, for lanes 0 .. number of strips - 1. A
    // missing lane throws std::invalid_argument("ORV_Distributions::strip_factors()").
    std::vector<std::vector<float>> strip_factors(const ORV_Strip_Channels& strips,
                                                  const ORV_MP_Factors& factors) const;

    std::map<unsigned, ORV_Distribution> distributions;

private:
    std::string file_name_;
};
