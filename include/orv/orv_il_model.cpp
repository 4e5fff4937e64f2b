// The influence line's fitting model: start vectors and the rebuild of the line from
// the current values of the variables.
//
// Layout of the variables (init_parameters and apply_parameters agree on it):
//   position variables in knot order (left end, left supports, peak position, peak
//   width, peak height factor, right supports, right end), as their option bits ask;
//   value knots of the left side spans, outermost span first;
//   value knots of the left half of the span that holds the peak;
//   value knots of its right half;
//   value knots of the right side spans, innermost first.
// With support zones (0x0008) each side span has two more value knots, at the width
// from either support, and each half of the peak's span one more, at the width from
// its support (first in the left half, last in the right half); the halves' other
// knots then spread over the half shortened by the width. The peak width is a variable
// over [0.5 w, 2 w] both ways.
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "orv/orv_il.h"
#include "utils/convert.h"
#include "utils/throw.h"

namespace {

constexpr double kSqrt2 = 1.4142135623731;
constexpr float kMinPeakWidth = 1e-10f;
const Intrvl<float> kHeightRange(0.99f, 16.0f);

Intrvl<float> width_range(const float& w) { return Intrvl<float>(0.5f * w, 2.0f * w); }

// Reads the values one after the other.
class Value_Reader {
public:
    explicit Value_Reader(const std::vector<float>& values) : values_(values) {}
    float next() { return values_.at(i_++); }

private:
    const std::vector<float>& values_;
    size_t i_ = 0;
};

} // namespace

std::vector<float> ORV_IL::span_fractions(const int32_t& span, const int32_t& side) const
{
    // The span of an entry is the integer part of its magnitude, compared as a float so
    // that no entry is too large to be placed (or not).
    const auto in_span = [&](float magnitude) { return std::floor(static_cast<double>(magnitude)) == span; };
    std::vector<float> fractions;
    if (side < 0) {
        for (auto it = opt_points.rbegin(); it != opt_points.rend(); ++it) {
            const float a = std::fabs(*it);
            if (*it < 0.0f && in_span(a))
                fractions.push_back(1.0f - (a - std::floor(a)));
        }
    } else if (side > 0) {
        for (const float v : opt_points) {
            if (v > 0.0f && in_span(v))
                fractions.push_back(v - std::floor(v));
        }
    }
    return fractions;
}

std::vector<ORV_IL::Parameter> ORV_IL::init_parameters(const unsigned& options_, const std::vector<float>& opt_points_)
{
    opt_points = opt_points_;
    options = options_;
    if (options & (kOptimisePeakWidth | kOptimisePeakHeight | kModelPeakEdge))
        options |= kModelPeak;
    if (peak_width <= kMinPeakWidth)
        peak_width = kMinPeakWidth;
    const float w = peak_width;
    const bool model_peak = (options & kModelPeak) != 0;
    const bool support_width = (options & kModelSupportWidth) != 0;

    position_knots.clear();
    value_knots.clear();
    position_knots.emplace_back(xL_, 0.0f);
    for (const float s : left_supports_)
        position_knots.emplace_back(s, 0.0f);
    position_knots.emplace_back(peak_, 0.0f);
    for (const float s : right_supports_)
        position_knots.emplace_back(s, 0.0f);
    position_knots.emplace_back(xR_, 0.0f);
    const size_t k = left_supports_.size();
    const size_t last = position_knots.size() - 1;

    half_span = (position_knots[k + 2].x - position_knots[k].x) * 0.5f;
    float v = half_span;
    if (model_peak)
        v -= static_cast<float>(2.0 * w - kSqrt2 * w);
    position_knots[k + 1].y = v;

    for (size_t i = 0; i <= last; ++i) {
        float gap = 0.0f;
        if (i == 0)
            gap = position_knots[1].x - position_knots[0].x;
        else if (i == last)
            gap = position_knots[last].x - position_knots[last - 1].x;
        else
            gap = std::min(position_knots[i].x - position_knots[i - 1].x, position_knots[i + 1].x - position_knots[i].x);
        const float m = gap * 0.25f;
        position_knots[i].x_range = Intrvl<float>(position_knots[i].x - m, position_knots[i].x + m);
    }

    std::vector<Parameter> parameters;
    auto position = [&](size_t i, int32_t side) {
        parameters.emplace_back(Convert::to_unbounded(position_knots[i].x, position_knots[i].x_range), side);
    };
    if (options & kOptimiseLeftBoundary)
        position(0, -1);
    for (size_t i = 1; i <= k; ++i)
        if (options & kOptimiseLeftSupports)
            position(i, -1);
    if (options & kOptimisePeakPosition)
        position(k + 1, 0);
    if (options & kOptimisePeakWidth)
        parameters.emplace_back(Convert::to_unbounded(w, width_range(w)), 0);
    if (options & kOptimisePeakHeight)
        parameters.emplace_back(Convert::to_unbounded(1.0f, kHeightRange), 0);
    for (size_t i = k + 2; i < last; ++i)
        if (options & kOptimiseRightSupports)
            position(i, +1);
    if (options & kOptimiseRightBoundary)
        position(last, +1);

    auto value_knot = [&](float y, const Intrvl<float>& range, int32_t side) {
        value_knots.emplace_back(y, range);
        parameters.emplace_back(Convert::to_unbounded(y, range), side);
    };
    // A side span: lobes alternate in sign, the spans next to the peak's span negative.
    auto side_span = [&](int32_t span, int32_t side) {
        const bool odd = span % 2 != 0;
        const float y = odd ? -0.01f : 0.01f;
        const Intrvl<float> range = odd ? Intrvl<float>(-v, 0.0f) : Intrvl<float>(0.0f, v);
        size_t count = span_fractions(span, side).size() + (support_width ? 2 : 0);
        for (size_t j = 0; j < count; ++j)
            value_knot(y, range, side);
    };
    for (size_t j = 0; j < k; ++j)
        side_span(static_cast<int32_t>(k - j), -1);

    // The halves of the peak's span: start between the straight flank and a parabola.
    const float H = model_peak ? half_span - w : half_span;
    // `along`: the distance from the support along the flank, of A in all.
    auto flank = [&](float A, float along, int32_t side) {
        const float lin = along / A * H;
        const float par = (lin / H) * (lin / H) * H;
        value_knot((lin + par) * 0.5f, Intrvl<float>(par, lin), side);
    };
    {
        const float W = position_knots[k + 1].x - position_knots[k].x;
        const float A = model_peak ? W - w : W;
        if (support_width)
            value_knot(0.01f, Intrvl<float>(0.0f, v), -1);
        for (const float f : span_fractions(0, -1)) {
            const float p = support_width ? f * (A - w) + w : f * A;
            flank(A, p, -1);
        }
    }
    {
        const float W = position_knots[k + 2].x - position_knots[k + 1].x;
        const float A = model_peak ? W - w : W;
        for (const float f : span_fractions(0, +1)) {
            const float p = support_width ? f * (A - w) : f * A;
            flank(A, A - p, +1);
        }
        if (support_width)
            value_knot(0.01f, Intrvl<float>(0.0f, v), +1);
    }

    for (size_t j = 0; j < right_supports_.size(); ++j)
        side_span(static_cast<int32_t>(j + 1), +1);

    n_parameters = static_cast<uint32_t>(parameters.size());
    return parameters;
}

void ORV_IL::apply_parameters(const std::vector<float>& values)
{
    if (values.size() != n_parameters)
        ORV_THROW(std::invalid_argument, "ORV_IL::apply_parameters()");
    if (options & kEquidistant) {
        apply_equidistant(values);
        return;
    }
    // The knots must be those init_parameters built for the present geometry.
    if (position_knots.size() != left_supports_.size() + right_supports_.size() + 3)
        ORV_THROW(std::invalid_argument, "ORV_IL::apply_parameters()");
    apply_model(values);
}

void ORV_IL::apply_equidistant(const std::vector<float>& values)
{
    const unsigned n = n_parameters;
    const float step = static_cast<float>((xR_ - xL_) / (static_cast<double>(n) + 1.0));
    std::vector<float> ordinates;
    ordinates.reserve(n + 2);
    ordinates.push_back(0.0f);
    ordinates.insert(ordinates.end(), values.begin(), values.end());
    ordinates.push_back(0.0f);
    if (interp_method == ORV_Interpolating_Vector::kSpline) {
        std::vector<float> abscissae(n + 2);
        for (unsigned i = 0; i < n + 2; ++i)
            abscissae[i] = static_cast<float>(xL_ + static_cast<float>(i) * step);
        line = ORV_Interpolating_Vector(abscissae, ordinates, ORV_Interpolating_Vector::kSpline);
    } else {
        line = ORV_Interpolating_Vector(ordinates, step, xL_);
    }
}

void ORV_IL::apply_model(const std::vector<float>& values)
{
    const bool model_peak = (options & kModelPeak) != 0;
    const bool support_width = (options & kModelSupportWidth) != 0;
    const float w = peak_width;
    Value_Reader next(values);

    model_point_map.clear();
    if (!(options & kOptimiseLeftBoundary))
        model_point_map.emplace(xL_, 0.0f);
    if (!(options & kOptimiseRightBoundary))
        model_point_map.emplace(xR_, 0.0f);
    float v = half_span;
    if (model_peak)
        v -= static_cast<float>((2.0 - kSqrt2) * w);
    fitted_peak = peak_;
    float s = model_peak ? w : 0.0f;
    float t = model_peak ? 1.0f : 0.0f;

    // Working positions of the position knots.
    const size_t k = left_supports_.size();
    const size_t last = position_knots.size() - 1;
    std::vector<float> working(position_knots.size());
    for (size_t i = 0; i <= last; ++i) {
        const ORV_IL_Knot& knot = position_knots[i];
        bool free = false;
        if (i == 0)
            free = options & kOptimiseLeftBoundary;
        else if (i <= k)
            free = options & kOptimiseLeftSupports;
        else if (i == k + 1)
            free = options & kOptimisePeakPosition;
        else if (i < last)
            free = options & kOptimiseRightSupports;
        else
            free = options & kOptimiseRightBoundary;
        const float x = free ? Convert::to_bounded(next.next(), knot.x_range) : knot.x;
        working[i] = x;
        if (i == k + 1) {
            fitted_peak = x;
            if (options & kOptimisePeakWidth)
                s = Convert::to_bounded(next.next(), width_range(w));
            if (options & kOptimisePeakHeight)
                t = Convert::to_bounded(next.next(), kHeightRange);
        } else {
            model_point_map.emplace(x, knot.y);
        }
    }

    size_t value_index = 0;
    auto add_value = [&](float x) {
        const float y = Convert::to_bounded(next.next(), value_knots.at(value_index++).y_range);
        model_point_map.emplace(x, y);
        return std::pair<float, float>(x, y);
    };
    auto side_span = [&](int32_t span, int32_t side, float P, float Q) {
        const float L = Q - P;
        const std::vector<float> fractions = span_fractions(span, side);
        if (support_width) {
            add_value(P + w);
            for (const float f : fractions)
                add_value(P + w + f * (L - 2.0f * w));
            add_value(Q - w);
        } else {
            for (const float f : fractions)
                add_value(P + f * L);
        }
    };

    for (size_t j = 0; j < k; ++j)
        side_span(static_cast<int32_t>(k - j), -1, working[j], working[j + 1]);

    const float P = working[k];
    const float K = working[k + 1];
    const float N = working[k + 2];
    bool has_right_near = false;
    std::pair<float, float> left_near(P, 0.0f), right_near(N, 0.0f);
    {
        float start = P;
        float length = K - P - s;
        if (support_width) {
            left_near = add_value(P + w);
            start = P + w;
            length -= w;
        }
        for (const float f : span_fractions(0, -1)) {
            left_near = add_value(start + f * length);
        }
    }
    {
        const float start = K + s;
        const float length = N - K - s - (support_width ? w : 0.0f);
        for (const float f : span_fractions(0, +1)) {
            const auto point = add_value(start + f * length);
            if (!has_right_near)
                right_near = point;
            has_right_near = true;
        }
        if (support_width) {
            const auto point = add_value(N - w);
            if (!has_right_near)
                right_near = point;
            has_right_near = true;
        }
    }

    for (size_t j = 0; j < right_supports_.size(); ++j)
        side_span(static_cast<int32_t>(j + 1), +1, working[k + 2 + j], working[k + 3 + j]);

    const double R = kSqrt2 * s;
    const double h = v - R;
    auto add = [&](double x, double y) { model_point_map.emplace(static_cast<float>(x), static_cast<float>(y)); };
    if (!model_peak) {
        add(K, position_knots[k + 1].y);
    } else if (options & kModelPeakEdge) {
        // Without a value knot on a side the flank's support stands in for the near point.
        const double xl = left_near.first, yl = left_near.second;
        const double xr = right_near.first, yr = right_near.second;
        const double d = std::sqrt((K - xl) * (K - xl) + (h - yl) * (h - yl));
        const double theta = std::atan((h - yl) / (K - xl)) + std::asin(R / d);
        const double T = std::sqrt(d * d - R * R);
        const double X1 = xl + T * std::cos(theta);
        const double Y1 = h + t * (yl + T * std::sin(theta) - h);
        const double d2 = std::sqrt((K - xr) * (K - xr) + (h - yr) * (h - yr));
        const double theta2 = -std::atan((h - yr) / (K - xr)) + std::asin(R / d2);
        const double T2 = std::sqrt(d2 * d2 - R * R);
        const double X2 = xr - T2 * std::cos(theta2);
        const double Y2 = h + t * (yr + T2 * std::sin(theta2) - h);
        add(X1, Y1);
        add(X2, Y2);
        const double a1 = std::atan((K - X1) / (Y1 - h));
        const double a2 = std::atan((K - X2) / (Y2 - h));
        const double mu = (a1 + a2) / 2;
        for (const double a : {mu, (a1 + mu) / 2, (mu + a2) / 2})
            add(K - R * std::sin(a), h + t * R * std::cos(a));
    } else {
        const double Kp = fitted_peak;
        const double WL = Kp - P;
        const double WR = N - Kp;
        const double lift = v + (2.0 - kSqrt2) * s;
        const double bL = -std::atan(lift / WL);
        const double bR = std::atan(lift / WR);
        const double mu = (bL + bR) / 2;
        const double o = R * std::sin(mu);
        add(Kp, h + R * std::cos(mu));
        add(Kp - R * std::sin(bL) - o, h + R * std::cos(bL));
        add(Kp - R * std::sin(bR) - o, h + R * std::cos(bR));
    }

    std::vector<float> abscissae, ordinates;
    abscissae.reserve(model_point_map.size());
    ordinates.reserve(model_point_map.size());
    for (const auto& [x, y] : model_point_map) {
        abscissae.push_back(x);
        ordinates.push_back(y);
    }
    line = ORV_Interpolating_Vector(abscissae, ordinates, left_derivative, right_derivative);
}
