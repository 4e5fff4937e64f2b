#include "orv/orv_acq_digital_data.h"

#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/throw.h"

ORV_ACQ_Digital_Data::ORV_ACQ_Digital_Data() = default;

ORV_ACQ_Digital_Data::ORV_ACQ_Digital_Data(const unsigned& n_samples, const float& value)
    : n_samples_(n_samples), value_(value)
{
}

ORV_ACQ_Digital_Data::~ORV_ACQ_Digital_Data() = default;

std::string ORV_ACQ_Digital_Data::static_class_name()
{
    return "acqdigitaldata";
}

void ORV_ACQ_Digital_Data::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, n_samples_);
    ::marshal(cdr, description_);
    ::marshal(cdr, value_);
    ::marshal(cdr, intervals_);
    ::marshal(cdr, label_);
}

void ORV_ACQ_Digital_Data::demarshal(ACE_InputCDR& cdr, const unsigned& /*version*/)
{
    intervals_.clear();
    ::demarshal(cdr, n_samples_);
    ::demarshal(cdr, description_);
    ::demarshal(cdr, value_);
    ::demarshal(cdr, intervals_);
    ::demarshal(cdr, label_);
}

void ORV_ACQ_Digital_Data::set_label(const std::string& label)
{
    label_ = label;
}

void ORV_ACQ_Digital_Data::set_description(const std::string& description)
{
    description_ = description;
}

void ORV_ACQ_Digital_Data::set_intervals(const Intervals<float>& intervals)
{
    intervals_ = intervals;
}

void ORV_ACQ_Digital_Data::assign(const Intervals<unsigned int>& intervals)
{
    intervals_.clear();
    for (size_t i = 0; i < intervals.size(); ++i) {
        const Intrvl<unsigned int> x = intervals[i];
        intervals_.add(Intrvl<float>(static_cast<float>(x.l()), static_cast<float>(x.r())));
    }
}

void ORV_ACQ_Digital_Data::clear()
{
    intervals_.clear();
}

ORV_ACQ_Digital_Data& ORV_ACQ_Digital_Data::operator+=(const ORV_ACQ_Digital_Data& other)
{
    if (other.n_samples_ == 0)
        return *this;
    intervals_.merge(other.intervals_ + static_cast<float>(n_samples_));
    n_samples_ += other.n_samples_;
    return *this;
}

ORV_ACQ_Digital_Data& ORV_ACQ_Digital_Data::operator-=(const size_t& n)
{
    if (n > n_samples_)
        ORV_THROW(std::out_of_range, "ORV_ACQ_Digital_Data& ORV_ACQ_Digital_Data::operator-= (const size_t&)");
    intervals_.clip(Intrvl<float>(static_cast<float>(n), static_cast<float>(n_samples_)));
    intervals_ -= static_cast<float>(n);
    n_samples_ -= static_cast<uint32_t>(n);
    return *this;
}

ORV_ACQ_Digital_Data ORV_ACQ_Digital_Data::slice(const size_t& from, const size_t& to) const
{
    if (to < from || from >= n_samples_ || to >= n_samples_)
        ORV_THROW(std::out_of_range,
                  "ORV_ACQ_Digital_Data ORV_ACQ_Digital_Data::slice(const size_t&, const size_t&)");
    ORV_ACQ_Digital_Data result(*this);
    result.intervals_.clip(Intrvl<float>(static_cast<float>(from), static_cast<float>(to)));
    result.intervals_ -= static_cast<float>(from);
    result.n_samples_ = static_cast<uint32_t>(to - from + 1);
    return result;
}
