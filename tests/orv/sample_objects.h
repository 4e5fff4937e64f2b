// Small object classes for the tests of the object base and packed objects.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_object_class.h"

namespace orv_test {

// An object with fields of several kinds.
class Sample : public ORV_Object_Class<Sample> {
public:
    static std::string static_class_name() { return "sample"; }
    void marshal(ACE_OutputCDR& cdr) const override
    {
        ::marshal(cdr, label);
        ::marshal(cdr, samples);
        ::marshal(cdr, table);
    }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override
    {
        ::demarshal(cdr, label, version);
        ::demarshal(cdr, samples, version);
        ::demarshal(cdr, table, version);
        seen_version = version;
    }

    void set_timestamp(const Timestamp& ts) { timestamp_ = ts; }
    void set_strings(const std::vector<std::string>& s) { strings_ = s; }

    std::string label;
    std::vector<float> samples;
    std::map<unsigned, float> table;
    unsigned seen_version = 0;
};

// Stands in for the axle: six floats, named x.axle.
class Axle_Standin : public ORV_Object {
public:
    std::string class_name() const override { return "axle"; }
    unsigned version() const override { return 25; }
    std::string filename() const override { return "x.axle"; }
    void marshal(ACE_OutputCDR& cdr) const override
    {
        for (float f : {t0, x, v, bw, cw, rcs})
            ::marshal(cdr, f);
    }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override
    {
        for (float* f : {&t0, &x, &v, &bw, &cw, &rcs})
            ::demarshal(cdr, *f, version);
    }
    void set_timestamp(const Timestamp& ts) { timestamp_ = ts; }

    float t0 = 0, x = 0, v = 0, bw = 0, cw = 0, rcs = 0;
};

// An object whose time is not its time stamp field (as an event takes the time
// of its data).
class Own_Time : public Sample {
public:
    std::string class_name() const override { return "own_time"; }
    Timestamp timestamp() const override { return own_time; }
    Timestamp own_time;
};

// An object that overrides nothing but what the base leaves open.
class Bare : public ORV_Object {
public:
    std::string class_name() const override { return "bare"; }
    unsigned version() const override { return 25; }
    void marshal(ACE_OutputCDR&) const override {}
    void demarshal(ACE_InputCDR&, const unsigned&) override {}
    void set_strings(const std::vector<std::string>& s) { strings_ = s; }
    void set_timestamp(const Timestamp& ts) { timestamp_ = ts; }
};

inline bool same_time(const Timestamp& a, const Timestamp& b)
{
    return a.time_value() == b.time_value();
}

} // namespace orv_test
