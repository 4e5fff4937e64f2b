// The influence line of one lane of a bridge: the signal response to a unit load as a
// function of the load's position x (metres), held as a sampled interpolating vector
// together with the geometry it was built from (ends, intermediate supports, peak) and
// the knots and options of its fitting model.
//
// The model turns the line into a vector of real variables and back, for a minimiser:
//
//   equidistant method (options bit 0x0001): the ordinates at n equidistant knots
//       between the ends, zero at the ends; start vector from default_knots(options, n);
//   model method (any word without bit 0x0001): a continuous beam, zero at every
//       support, lobes of alternating sign in the side spans, straight flanks beside
//       the peak, an optionally rounded peak, and value knots inside the spans; start
//       vector from init_parameters(options, opt_points).
//
// Then apply_parameters(values) rebuilds `line` for every vector tried.
//
// Option bits of the model method:
//   0x0004 rounded peak              0x0008 support zones of width peak_width
//   0x0020 left support positions    0x0040 peak position
//   0x0080 peak width (sets 0x0004)  0x0100 peak height factor (sets 0x0004)
//   0x0200 right support positions   0x0400 left end position
//   0x0800 right end position        0x1000 peak fitted between its nearest knots
//                                           (sets 0x0004)
// (bits 0x0020 to 0x0800 make those quantities variables).
//
// opt_points places value knots: an entry v lies left of the peak when negative, right
// of it when positive, in the span numbered by the integer part of |v| (0 the span that
// holds the peak, 1, 2, ... outward), at the fraction given by the fractional part,
// measured from the span's end nearer to the peak.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_interpolating_vector.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"
#include "orv/orv_vehicle.h"
#include "utils/intervals.h"
#include "utils/timestamp.h"

// One knot of an influence-line model: a position and a value with their allowed ranges.
class ORV_IL_Knot : public ORV_Object_Class<ORV_IL_Knot> {
public:
    static std::string static_class_name() { return "il_knot"; }

    ORV_IL_Knot();
    ORV_IL_Knot(const float& x, const float& y);
    ORV_IL_Knot(const float& y, const Intrvl<float>& y_range);
    // Copies the four values; the copy's time stamp, path and strings are new ones.
    ORV_IL_Knot(const ORV_IL_Knot& other);
    ORV_IL_Knot& operator=(const ORV_IL_Knot& other) = default;
    ~ORV_IL_Knot() override;

    // x, y, x_range l and r, y_range l and r: six floats.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    float x = 0.0f;
    float y = 0.0f;
    Intrvl<float> x_range{0.0f, 0.0f};
    Intrvl<float> y_range{0.0f, 0.0f};
};

template <>
struct orv_cdr::min_size<ORV_IL_Knot> {
    static constexpr size_t value = 24;
};

class ORV_IL : public ORV_Object_Class<ORV_IL> {
public:
    // A start value of a variable and its side: -1 left of the peak, 0 the peak, +1 right.
    using Parameter = std::pair<float, int32_t>;

    static constexpr unsigned kEquidistant = 0x0001;
    static constexpr unsigned kModel = 0x0002;
    static constexpr unsigned kModelPeak = 0x0004;
    static constexpr unsigned kModelSupportWidth = 0x0008;
    static constexpr unsigned kMultipleSplines = 0x0010;
    static constexpr unsigned kOptimiseLeftSupports = 0x0020;
    static constexpr unsigned kOptimisePeakPosition = 0x0040;
    static constexpr unsigned kOptimisePeakWidth = 0x0080;
    static constexpr unsigned kOptimisePeakHeight = 0x0100;
    static constexpr unsigned kOptimiseRightSupports = 0x0200;
    static constexpr unsigned kOptimiseLeftBoundary = 0x0400;
    static constexpr unsigned kOptimiseRightBoundary = 0x0800;
    static constexpr unsigned kModelPeakEdge = 0x1000;

    static std::string static_class_name() { return "il"; }

    // Ends -1 and 1, peak 0, step 0.01, peak width 0.5, options 1, lane -1, its own time
    // stamp the current time; then the default shape (a triangle of area 1, apex 1 at 0,
    // 201 samples).
    ORV_IL();
    // The given geometry and model settings, the rest as above; then the default shape.
    // Throws as generate_default_il.
    ORV_IL(const float& xL, const std::set<float>& left_supports, const float& peak,
           const std::set<float>& right_supports, const float& xR, const float& dx, const float& peak_width,
           const unsigned& options, const unsigned& interp_method, const float& left_derivative,
           const float& right_derivative);
    // Every field but fitted_peak; the copied line builds its own interpolator.
    ORV_IL(const ORV_IL& other);
    ORV_IL& operator=(const ORV_IL& other);
    ~ORV_IL() override;

    // Fields 1 to 22 of the stream form (time stamp, number, vehicles, lane, line, ends,
    // supports, peak, step, width, options, method, variable count, knots, model points,
    // half span, opt_points, end derivatives).
    void marshal(ACE_OutputCDR& cdr) const override;
    // Reads what the format version carries; for version 16 and older the ends come from
    // the line's first and last abscissa. A count the stream cannot back throws
    // std::underflow_error("Invalid ACE_Message_Block contents") before anything is read
    // into its container. Repeated support positions or model-point abscissae keep the
    // first.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // file_name when set; the object's rule when il_timestamp is zero; otherwise
    // <date-time with "-">_<number + 1>_<lane + 1>.<class name>.
    std::string filename() const override;
    // file_name becomes the name without its extension, ".", the class name.
    void set_filename(const std::string& name) override;

    // Empties the line, both support sets, both knot lists and the model points; zero
    // il_timestamp, number 0, lane -1. Ends, peak, options and opt_points stay.
    virtual void clear();
    // The line's points (step 0: the stored samples).
    virtual std::vector<std::pair<float, float>> sampled_points(const float& step) const;
    // The model points in ascending x.
    virtual std::vector<std::pair<float, float>> model_points() const;

    // The line's value at x; 0 outside its abscissae.
    float y(const float& x) const;
    // Rebuilds the line as the default triangle of area 1 between the ends, its apex
    // midway (or at the peak when the line reaches across 0). Throws
    // std::invalid_argument("ORV_IL::generate_default_il()") when xL >= xR or the step
    // gives no usable grid; the line then keeps its shape.
    void generate_default_il();

    float xL() const { return xL_; }
    float xR() const { return xR_; }
    float dx() const { return dx_; }
    float peak() const { return peak_; }
    const std::set<float>& left_supports() const { return left_supports_; }
    const std::set<float>& right_supports() const { return right_supports_; }
    // A copy of the line's ordinates.
    std::vector<float> values() const { return line.y_values(); }

    // Start vector of the equidistant method: stores the options, rebuilds the default
    // shape, returns the line's values at n equidistant knots between the ends (side +1
    // each) and sets n_parameters to n.
    std::vector<Parameter> default_knots(const unsigned& options, const unsigned& n);
    // Start vector of the model method; builds the position and value knots and sets
    // opt_points, options, peak_width (at least 1e-10), half_span and n_parameters.
    std::vector<Parameter> init_parameters(const unsigned& options, const std::vector<float>& opt_points);
    // Rebuilds the line from the current values of the variables, which must be exactly
    // n_parameters (else std::invalid_argument("ORV_IL::apply_parameters()")).
    void apply_parameters(const std::vector<float>& values);
    // Fractions (from the span's left end) of the opt_points entries of a span on a side.
    std::vector<float> span_fractions(const int32_t& span, const int32_t& side) const;

    ORV_Interpolating_Vector line;
    float peak_width = 0.5f;
    std::vector<float> opt_points;
    std::string file_name;
    Timestamp il_timestamp;
    uint32_t number = 0;
    std::vector<ORV_Vehicle> vehicles;
    int32_t lane = -1;
    uint32_t options = kEquidistant;
    uint32_t interp_method = ORV_Interpolating_Vector::kLinear;
    uint32_t n_parameters = 0;
    std::vector<ORV_IL_Knot> position_knots;
    std::vector<ORV_IL_Knot> value_knots;
    float half_span = 0.0f;
    std::map<float, float> model_point_map;
    // The peak position while parameters are applied; neither copied nor stored.
    float fitted_peak = 0.0f;
    float left_derivative;
    float right_derivative;

private:
    void apply_equidistant(const std::vector<float>& values);
    void apply_model(const std::vector<float>& values);

    float xL_ = -1.0f;
    std::set<float> left_supports_;
    float peak_ = 0.0f;
    std::set<float> right_supports_;
    float xR_ = 1.0f;
    float dx_ = 0.01f;
};

// An influence line of the retired single-line weighing method: an ORV_IL under its own
// class name, with the same stream form.
class ORV_IL_M1 : public ORV_Object_Class<ORV_IL_M1, ORV_IL> {
public:
    static std::string static_class_name() { return "m1il"; }

    ORV_IL_M1() = default;
    ORV_IL_M1(const ORV_IL_M1& other) = default;
    ORV_IL_M1& operator=(const ORV_IL_M1& other) = default;
    ~ORV_IL_M1() override;
};
