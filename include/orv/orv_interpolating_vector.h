// A sampled function of one variable: ordinates at abscissae, on a regular grid
// (x0 + i * dx) or at stored abscissae, evaluated between the samples by a linear or
// cubic-spline interpolator that the vector owns and builds on first use.
//
// The interpolator refers to this vector's own abscissae and ordinates; every change of
// the samples, the grid, the end derivatives or the method discards it. Copies and moves
// never share or inherit one: each vector builds its own. Evaluation updates the
// interpolator's search state, so one vector must not be evaluated from two threads.
//
// Failures throw std::range_error with the operation's name ("ORV_Interpolating_Vector::y()");
// failures of the interpolator itself come through as its std::runtime_error.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "math/Interp.h"
#include "orv/orv_object_class.h"
#include "utils/intervals.h"

class ORV_Interpolating_Vector : public ORV_Object_Class<ORV_Interpolating_Vector> {
public:
    static constexpr unsigned kLinear = 0;
    static constexpr unsigned kSpline = 1;

    static std::string static_class_name() { return "interpolating_vector"; }

    // No samples, dx 1, x0 0, natural ends, linear.
    ORV_Interpolating_Vector();
    // Regular grid: abscissa i is i * dx + x0, rounded once; linear, natural ends.
    ORV_Interpolating_Vector(const std::vector<float>& values, const float& dx, const float& x0);
    // Cubic spline through the given points with the given end derivatives (+infinity or
    // anything above 9.9e98: natural end); dx 1, x0 the first abscissa.
    ORV_Interpolating_Vector(const std::vector<float>& abscissae, const std::vector<float>& values,
                             const float& left_derivative, const float& right_derivative);
    // The given points and method (0 linear, 1 spline), natural ends; dx 1, x0 the first abscissa.
    ORV_Interpolating_Vector(const std::vector<float>& abscissae, const std::vector<float>& values,
                             const unsigned& interp_method);
    ORV_Interpolating_Vector(const ORV_Interpolating_Vector& other);
    ORV_Interpolating_Vector(ORV_Interpolating_Vector&& other) noexcept;
    ORV_Interpolating_Vector& operator=(const ORV_Interpolating_Vector& other);
    ORV_Interpolating_Vector& operator=(ORV_Interpolating_Vector&& other) noexcept;
    ~ORV_Interpolating_Vector() override;

    // dx, x0, values, abscissae, method, left and right derivative.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Abscissae and method from format version 18 on (older forms are regular grids and get
    // their abscissae from dx and x0), derivatives from 24 on; builds the interpolator
    // from version 18 on.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Ordinate at x. Inside [first_x, last_x] the interpolated value; outside it 0 unless
    // extrapolate is set, then the end ordinate when hold is set or there is one sample,
    // else the straight line through the two outermost samples on that side.
    float y(const float& x, const bool& extrapolate = false, const bool& hold = false) const;

    // Trapezoid integral over all samples, or, for a range other than [0, 0], over the
    // part of the range that lies within the samples (end segments cut at the range's
    // ends). With absolute set, the magnitude.
    float integral(const bool& absolute = false, const Intrvl<float>& range = Intrvl<float>(0.0f, 0.0f)) const;
    // Scales the ordinates so that the integral becomes target; returns the integral before
    // scaling. A zero integral throws and changes nothing.
    float scale_integral(const float& target, const bool& absolute = false,
                         const Intrvl<float>& range = Intrvl<float>(0.0f, 0.0f));
    // Replaces the samples by n samples evenly spread from the first to the last abscissa.
    void resample(const unsigned& n);
    // With step 0 the samples themselves; otherwise (first_x, 0), the interpolated points
    // first_x + i * step (i = 1, 2, ...) that lie below last_x, and (last_x, 0).
    std::vector<std::pair<float, float>> points(const float& step) const;

    // Builds the interpolator for method 0 or 1 unless there is one.
    void init_interp() const;
    void free_interp() const;

    float first_x() const { return abscissae_.empty() ? 0.0f : abscissae_.front(); }
    float last_x() const { return abscissae_.empty() ? 0.0f : abscissae_.back(); }
    float x_range() const { return last_x() - first_x(); }
    bool in_range(const float& x) const { return first_x() <= x && x <= last_x(); }
    const std::vector<float>& y_values() const { return values_; }

    void scale(const float& factor);
    // Discards the interpolator and the samples; grid, derivatives and method stay.
    void clear();

private:
    void build_regular_abscissae();
    // Grid, derivatives and method.
    void copy_settings(const ORV_Interpolating_Vector& other);
    // Number of complete (abscissa, ordinate) pairs.
    size_t pair_count() const { return std::min(values_.size(), abscissae_.size()); }

    std::vector<float> values_;
    std::vector<float> abscissae_;
    float dx_ = 1.0f;
    float x0_ = 0.0f;
    float left_derivative_;
    float right_derivative_;
    unsigned interp_method_ = kLinear;
    mutable std::unique_ptr<Interp::Base> interp_;
};
