#include "orv/orv_histogram.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

namespace {

// Bin number times width, formed in extended precision and rounded to float once.
float edge(const unsigned long long& bin, const float& width)
{
    return static_cast<float>(static_cast<long double>(bin) * static_cast<long double>(width));
}

// Truncation toward zero to 64 bits; values outside that range (and NaN) give the
// processor's "integer indefinite", whose low 32 bits are 0.
int64_t truncate64(const double& value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

} // namespace

ORV_Histogram::ORV_Histogram(const float& bin_width) : width_(bin_width) {}

ORV_Histogram::~ORV_Histogram() = default;

void ORV_Histogram::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, width_);
    ::marshal(cdr, bins_);
}

void ORV_Histogram::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, width_, version);
    ::demarshal(cdr, bins_, version);
}

void ORV_Histogram::add(const float& value, const bool& allow_negative)
{
    if (value < 0.0f && !allow_negative)
        return;
    const unsigned bin = static_cast<unsigned>(static_cast<uint64_t>(truncate64(value / width_)));
    ++bins_[bin];
}

unsigned ORV_Histogram::bin_count() const
{
    return bins_.empty() ? 0u : bins_.rbegin()->first + 1u;
}

float ORV_Histogram::count(const unsigned& bin) const
{
    const auto it = bins_.find(bin);
    return it == bins_.end() ? 0.0f : static_cast<float>(it->second);
}

unsigned ORV_Histogram::total() const
{
    unsigned sum = 0;
    for (const auto& [bin, n] : bins_)
        sum += n;
    return sum;
}

std::vector<float> ORV_Histogram::counts(const int& n) const
{
    const unsigned size = bin_count();
    if (size > max_dense_bins)
        ORV_THROW(std::length_error, "ORV_Histogram::counts()");
    std::vector<float> dense(size, 0.0f);
    for (const auto& [bin, c] : bins_)
        if (bin < size)
            dense[bin] = static_cast<float>(c);
    return n == 0 ? dense : vu::moving_average(dense, n, false);
}

std::vector<std::string> ORV_Histogram::lines(const bool& logarithmic, const bool& decimal_comma, const int& n) const
{
    const std::vector<float> c = counts(n);
    std::vector<std::string> result;
    result.reserve(c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        const float shown = !logarithmic ? c[i] : c[i] > 1.0f ? static_cast<float>(std::log10(c[i])) : 0.0f;
        std::string line = Convert::float2str_g(edge(i, width_), 6) + "\t" + Convert::float2str_g(shown, 6);
        if (decimal_comma)
            for (char& ch : line)
                if (ch == '.')
                    ch = ',';
        result.push_back(std::move(line));
    }
    return result;
}

std::vector<float> ORV_Histogram::levels(const int& n) const
{
    const std::vector<float> c = counts(n);
    const long long size = static_cast<long long>(c.size());
    long long i0 = 0;
    while (i0 < size && c[i0] == 0.0f)
        ++i0;
    if (i0 == size)
        return {0.0f, 0.0f, 0.0f};
    long long j = i0;
    while (j + 1 < size && c[j] > c[j + 1])
        ++j;
    if (j + 1 == size)
        return {0.0f, 0.0f, 0.0f};

    float best = 0.0f;
    long long peak = 0;
    for (long long k = size - 1; k >= j + 1; --k)
        if (c[k] > best) {
            best = c[k];
            peak = k;
        }

    float lowest = 2147483648.0f;
    long long low = 0;
    for (long long k = i0; k < peak; ++k)
        if (c[k] < lowest) {
            lowest = c[k];
            low = k;
        }

    // The steepest increase between the lower level and the peak: the central
    // difference truncated to a whole number and compared with its sign.
    int64_t best_rise = 0;
    long long rise = 0;
    for (long long k = i0 + 1; k + 1 < peak; ++k) {
        const int64_t d = truncate64(static_cast<double>(c[k + 1] - c[k - 1]));
        if (d > best_rise) {
            best_rise = d;
            rise = k;
        }
    }
    return {edge(static_cast<unsigned long long>(low), width_), edge(static_cast<unsigned long long>(rise), width_),
            edge(static_cast<unsigned long long>(peak), width_)};
}

std::vector<float> ORV_Histogram::percentiles(const std::vector<float>& percentages) const
{
    const unsigned sum = total();
    std::vector<float> result;
    result.reserve(percentages.size());
    for (const float& p : percentages) {
        const long double threshold = static_cast<long double>(sum) * p * 0.01;
        unsigned long long cum = 0;
        unsigned long long stop = bin_count();
        for (const auto& [bin, c] : bins_) {
            if (cum > threshold) {
                stop = bin;
                break;
            }
            cum += c;
        }
        result.push_back(edge(stop, width_));
    }
    return result;
}
