// Calibration factors of one lane and vehicle subclass.
//
// apply() turns each axle's basic weight bw into its calibrated weight cw: one
// factor, divided by a speed and a temperature compensation read from curves,
// times an optional factor per axle; then, optionally, a share of the weight is
// moved onto the first axle group (W1) from the following groups so that the gross
// weight stays the same.
//
// Configuration (one section per lane and subclass):
//   cf                                 the factor (required)
//   cf_speed_comp_enabled              speed curve "cf_speed_comp_speed__m/s",
//                                      "cf_speed_comp_f"
//   cf_temp_comp_enabled               temperature curve "cf_temp_comp_temp__C",
//                                      "cf_temp_comp_f"
//   adjust_W1, adjust_W1__%, adjust_W1_across_all_axles
//   adjust_W1_speed_comp_enabled       curve "adjust_W1_speed_comp_speed__m/s",
//                                      "adjust_W1_speed_comp_f"
//   axle_factor                        "axle,factor;axle,factor..." with axles from 1
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_object_class.h"

class ORV_Conf;
class ORV_Vehicle;

class ORV_CF : public ORV_Object_Class<ORV_CF> {
public:
    // Abscissae (speeds in m/s or temperatures in degrees C) and factors.
    using Curve = std::pair<std::vector<float>, std::vector<float>>;

    ORV_CF();
    // The defaults, then conf(conf, section).
    ORV_CF(const ORV_Conf& conf, const std::string& section);
    ORV_CF(const ORV_CF&) = default;
    ORV_CF& operator=(const ORV_CF&) = default;
    ~ORV_CF() override;

    static std::string static_class_name() { return "cf"; }
    // Factor, the adjustment switch, per cent and spread, then (from version 10) the
    // three compensation switches with their curves, then (from version 23) the axle
    // factors.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Items a version does not carry keep their values. A curve count the stream
    // cannot hold throws std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Reads one section. A missing or unreadable "cf" throws the getter's error; a
    // speed curve (or adjustment speed curve) with lists of different length throws
    // std::runtime_error("ORV_CF::conf(const ORV_Conf&, const std::string&"); any
    // enabled curve that cannot be interpolated (fewer than two points, abscissae not
    // strictly increasing, a temperature curve with lists of different length) throws
    // std::invalid_argument("vu::irregular_interpolation()"). An enabled curve with a
    // factor of 0 is refused with its curve's text: the speed curves' runtime_error, the
    // temperature curve's invalid_argument. Axle factors are added to
    // those held; a malformed "axle_factor" throws the parser's error.
    void conf(const ORV_Conf& conf, const std::string& section);

    // Calibrates the vehicle's axles in place (see the file comment). True when the
    // temperature compensation is on and the vehicle's temperature is unknown
    // (-273), so that it was left out. A vehicle whose group string does not describe
    // groups of '1' to '9' axles within its axles is not adjusted.
    bool apply(ORV_Vehicle& vehicle) const;

    float cf = 1.0f;
    bool speed_comp = false;
    Curve speed_curve;
    bool temp_comp = false;
    Curve temp_curve;
    bool adjust_w1 = false;
    float adjust_w1_pct = 0.0f;
    bool adjust_w1_across_all_axles = false;
    bool adjust_w1_speed_comp = false;
    Curve adjust_w1_speed_curve;
    // Axle index (0 = first axle) to factor.
    std::map<unsigned, float> axle_factors;
};
