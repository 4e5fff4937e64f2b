#include "orv/orv_interpolating_vector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/throw.h"

namespace {

constexpr float kNaturalEnd = std::numeric_limits<float>::infinity();

// Ordinate at x on the straight line through (xa, ya) and (xb, yb); a line through two
// points at one abscissa has no slope and is refused.
float on_line(double x, double xa, double ya, double xb, double yb)
{
    if (xb == xa)
        ORV_THROW(std::range_error, "ORV_Interpolating_Vector::y()");
    return static_cast<float>(ya + (yb - ya) * (x - xa) / (xb - xa));
}

} // namespace

ORV_Interpolating_Vector::ORV_Interpolating_Vector()
    : left_derivative_(kNaturalEnd), right_derivative_(kNaturalEnd)
{
}

ORV_Interpolating_Vector::ORV_Interpolating_Vector(const std::vector<float>& values, const float& dx, const float& x0)
    : values_(values), dx_(dx), x0_(x0), left_derivative_(kNaturalEnd), right_derivative_(kNaturalEnd)
{
    build_regular_abscissae();
}

ORV_Interpolating_Vector::ORV_Interpolating_Vector(const std::vector<float>& abscissae, const std::vector<float>& values,
                                                   const float& left_derivative, const float& right_derivative)
    : values_(values),
      abscissae_(abscissae),
      x0_(abscissae.empty() ? 0.0f : abscissae.front()),
      left_derivative_(left_derivative),
      right_derivative_(right_derivative),
      interp_method_(kSpline)
{
}

ORV_Interpolating_Vector::ORV_Interpolating_Vector(const std::vector<float>& abscissae, const std::vector<float>& values,
                                                   const unsigned& interp_method)
    : ORV_Interpolating_Vector(abscissae, values, kNaturalEnd, kNaturalEnd)
{
    interp_method_ = interp_method;
}

ORV_Interpolating_Vector::ORV_Interpolating_Vector(const ORV_Interpolating_Vector& other)
    : ORV_Object_Class(other),
      values_(other.values_),
      abscissae_(other.abscissae_),
      dx_(other.dx_),
      x0_(other.x0_),
      left_derivative_(other.left_derivative_),
      right_derivative_(other.right_derivative_),
      interp_method_(other.interp_method_)
{
}

ORV_Interpolating_Vector::ORV_Interpolating_Vector(ORV_Interpolating_Vector&& other) noexcept
    : ORV_Object_Class(other),
      values_(std::move(other.values_)),
      abscissae_(std::move(other.abscissae_)),
      dx_(other.dx_),
      x0_(other.x0_),
      left_derivative_(other.left_derivative_),
      right_derivative_(other.right_derivative_),
      interp_method_(other.interp_method_)
{
    other.free_interp();
}

ORV_Interpolating_Vector& ORV_Interpolating_Vector::operator=(const ORV_Interpolating_Vector& other)
{
    if (this != &other) {
        free_interp();
        ORV_Object::operator=(other);
        values_ = other.values_;
        abscissae_ = other.abscissae_;
        copy_settings(other);
    }
    return *this;
}

ORV_Interpolating_Vector& ORV_Interpolating_Vector::operator=(ORV_Interpolating_Vector&& other) noexcept
{
    if (this != &other) {
        free_interp();
        other.free_interp();
        ORV_Object::operator=(other);
        values_ = std::move(other.values_);
        abscissae_ = std::move(other.abscissae_);
        copy_settings(other);
    }
    return *this;
}

ORV_Interpolating_Vector::~ORV_Interpolating_Vector() = default;

void ORV_Interpolating_Vector::copy_settings(const ORV_Interpolating_Vector& other)
{
    dx_ = other.dx_;
    x0_ = other.x0_;
    left_derivative_ = other.left_derivative_;
    right_derivative_ = other.right_derivative_;
    interp_method_ = other.interp_method_;
}

void ORV_Interpolating_Vector::build_regular_abscissae()
{
    abscissae_.resize(values_.size());
    for (size_t i = 0; i < abscissae_.size(); ++i)
        abscissae_[i] = static_cast<float>(static_cast<double>(i) * dx_ + x0_);
}

void ORV_Interpolating_Vector::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, dx_);
    ::marshal(cdr, x0_);
    ::marshal(cdr, values_);
    ::marshal(cdr, abscissae_);
    ::marshal(cdr, interp_method_);
    ::marshal(cdr, left_derivative_);
    ::marshal(cdr, right_derivative_);
}

void ORV_Interpolating_Vector::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    free_interp(); // before the vectors change under it
    ::demarshal(cdr, dx_, version);
    ::demarshal(cdr, x0_, version);
    ::demarshal(cdr, values_, version);
    if (version >= 18) {
        ::demarshal(cdr, abscissae_, version);
        ::demarshal(cdr, interp_method_, version);
        if (interp_method_ == kLinear)
            build_regular_abscissae();
    } else {
        build_regular_abscissae();
    }
    if (version >= 24) {
        ::demarshal(cdr, left_derivative_, version);
        ::demarshal(cdr, right_derivative_, version);
    } else {
        left_derivative_ = right_derivative_ = kNaturalEnd;
    }
    if (version >= 18)
        init_interp();
}

void ORV_Interpolating_Vector::init_interp() const
{
    if (interp_)
        return;
    if (interp_method_ == kLinear)
        interp_ = std::make_unique<Interp::Linear>(abscissae_, values_);
    else if (interp_method_ == kSpline)
        interp_ = std::make_unique<Interp::Spline>(abscissae_, values_, left_derivative_, right_derivative_);
}

void ORV_Interpolating_Vector::free_interp() const { interp_.reset(); }

float ORV_Interpolating_Vector::y(const float& x, const bool& extrapolate, const bool& hold) const
{
    const size_t n = pair_count();
    if (dx_ == 0.0f || values_.empty() || n == 0)
        ORV_THROW(std::range_error, "ORV_Interpolating_Vector::y()");
    init_interp();
    if (in_range(x)) {
        if (!interp_)
            ORV_THROW(std::range_error, "ORV_Interpolating_Vector::y()");
        return static_cast<float>(interp_->interp(x));
    }
    if (!extrapolate)
        return 0.0f;
    const std::vector<float>& v = values_;
    const std::vector<float>& a = abscissae_;
    if (x >= first_x()) {
        if (n == 1 || hold)
            return v[n - 1];
        return on_line(x, a[n - 2], v[n - 2], a[n - 1], v[n - 1]);
    }
    if (n == 1 || hold)
        return v[0];
    return on_line(x, a[0], v[0], a[1], v[1]);
}

float ORV_Interpolating_Vector::integral(const bool& absolute, const Intrvl<float>& range) const
{
    init_interp();
    if (values_.size() < 2)
        return 0.0f;
    const std::vector<float>& v = values_;
    const std::vector<float>& a = abscissae_;
    const size_t n = pair_count();
    float sum = 0.0f;
    if (range.l() == 0.0f && range.r() == 0.0f) {
        for (size_t j = 1; j < n; ++j)
            sum += static_cast<float>(0.5 * (static_cast<double>(v[j - 1]) + v[j]) * (static_cast<double>(a[j]) - a[j - 1]));
    } else {
        // Each segment contributes the part of it that lies inside the range, its ordinates
        // at the cuts taken on the segment's straight line.
        const double lo = range.l(), hi = range.r();
        for (size_t j = 1; j < n; ++j) {
            const double xa = a[j - 1], xb = a[j];
            const double from = std::max(lo, std::min(xa, xb));
            const double to = std::min(hi, std::max(xa, xb));
            if (!(from < to))
                continue;
            const auto at = [&](double x) { return v[j - 1] + (static_cast<double>(v[j]) - v[j - 1]) * (x - xa) / (xb - xa); };
            sum += static_cast<float>(0.5 * (at(from) + at(to)) * (to - from));
        }
    }
    return absolute ? std::fabs(sum) : sum;
}

float ORV_Interpolating_Vector::scale_integral(const float& target, const bool& absolute, const Intrvl<float>& range)
{
    const float before = integral(absolute, range);
    if (before == 0.0f)
        ORV_THROW(std::range_error, "ORV_Interpolating_Vector::scale_integral()");
    const double factor = static_cast<double>(target) / before;
    for (float& v : values_)
        v = static_cast<float>(v * factor);
    free_interp();
    return before;
}

void ORV_Interpolating_Vector::resample(const unsigned& n)
{
    if (values_.empty() || dx_ == 0.0f || n < 2)
        ORV_THROW(std::range_error, "ORV_Interpolating_Vector::resample()");
    init_interp();
    std::vector<float> values{values_.front()};
    std::vector<float> abscissae{first_x()};
    values.reserve(n);
    abscissae.reserve(n);
    const float step = static_cast<float>(static_cast<double>(x_range()) / (n - 1));
    for (unsigned i = 1; i + 1 < n; ++i) {
        const auto x = static_cast<float>(static_cast<double>(i) * step + x0_);
        abscissae.push_back(x);
        values.push_back(y(x, false, false));
    }
    values.push_back(values_.back());
    abscissae.push_back(last_x());
    free_interp();
    dx_ = step;
    values_.swap(values);
    abscissae_.swap(abscissae);
}

std::vector<std::pair<float, float>> ORV_Interpolating_Vector::points(const float& step) const
{
    init_interp();
    std::vector<std::pair<float, float>> out;
    if (step == 0.0f) {
        const size_t n = pair_count();
        out.reserve(n);
        for (size_t i = 0; i < n; ++i)
            out.emplace_back(abscissae_[i], values_[i]);
        return out;
    }
    const float first = first_x(), last = last_x();
    out.emplace_back(first, 0.0f);
    if (step > 0.0f) {
        for (size_t i = 1;; ++i) {
            const auto x = static_cast<float>(first + static_cast<double>(i) * step);
            if (!(x < last))
                break;
            out.emplace_back(x, y(x, false, false));
        }
    }
    out.emplace_back(last, 0.0f);
    return out;
}

void ORV_Interpolating_Vector::scale(const float& factor)
{
    for (float& v : values_)
        v *= factor;
    free_interp();
}

void ORV_Interpolating_Vector::clear()
{
    free_interp();
    values_.clear();
    abscissae_.clear();
}
