// Counts of values in bins of a fixed width, read back as dense counts, text lines,
// three characteristic levels of the distribution or percentiles.
//
// Bin k holds the values v with trunc(v / width) = k, that is [k w, (k + 1) w) for
// v >= 0; where a result gives a bin as a value it gives k w, its lower edge. Only
// bins that received a value are held.
#pragma once

#include <ace/CDR_Stream.h>

#include <map>
#include <string>
#include <vector>

#include "orv/orv_object_class.h"

class ORV_Histogram : public ORV_Object_Class<ORV_Histogram> {
public:
    // Dense views (counts, lines, levels) refuse to span more bins than this: a bin
    // number near 2^32, from a negative value counted with the allow flag or from a
    // stream, would otherwise ask for gigabytes.
    static constexpr unsigned max_dense_bins = 1u << 20;

    ORV_Histogram() : ORV_Histogram(1.0f) {}
    explicit ORV_Histogram(const float& bin_width);
    ORV_Histogram(const ORV_Histogram&) = default;
    ORV_Histogram& operator=(const ORV_Histogram&) = default;
    ~ORV_Histogram() override;

    static std::string static_class_name() { return "histogram"; }
    // Width, bin count, then (bin, count) in ascending bin order.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Replaces the bins; a count the stream cannot hold leaves it failed and the
    // bins empty.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Counts one value: a negative one only when allow_negative is set (a NaN always
    // counts). The bin is value / width truncated toward zero, taken modulo 2^32; a
    // quotient that is not a finite 64-bit number (NaN, infinite) counts in bin 0.
    void add(const float& value, const bool& allow_negative);

    std::map<unsigned, unsigned>& bins() { return bins_; }
    const std::map<unsigned, unsigned>& bins() const { return bins_; }
    float bin_width() const { return width_; }

    // Highest bin + 1 (modulo 2^32), 0 without bins.
    unsigned bin_count() const;
    // The bin's count, 0 when absent.
    float count(const unsigned& bin) const;
    // Sum of all counts.
    unsigned total() const;
    // Counts of bins 0 .. bin_count() - 1 (absent bins 0), smoothed by
    // vu::moving_average(counts, n, false) when n is not 0. More than
    // max_dense_bins throws std::length_error("ORV_Histogram::counts()").
    std::vector<float> counts(const int& n) const;
    // Per dense bin: its lower edge, a tab, and its count (or, logarithmic, log10 of
    // the count, 0 for counts up to 1), each as %.6g; with decimal_comma every "."
    // becomes ",".
    std::vector<std::string> lines(const bool& logarithmic, const bool& decimal_comma, const int& n) const;
    // Lower level, rise level, peak level (bin edges) of counts(n); three zeros when
    // the counts have no peak after their leading slope.
    std::vector<float> levels(const int& n) const;
    // Per percentage p: the first bin whose preceding counts exceed total * p / 100,
    // as a value; bin_count() * width when none does.
    std::vector<float> percentiles(const std::vector<float>& percentages) const;

private:
    std::map<unsigned, unsigned> bins_;
    float width_;
};
