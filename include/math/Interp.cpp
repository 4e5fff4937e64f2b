#include "math/Interp.h"

#include "utils/throw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Interp {

Base::Base(const std::vector<float>& x, const std::vector<float>& y, int points_per_interp)
    : n_(static_cast<int>(std::min<size_t>(std::min(x.size(), y.size()), INT_MAX))),
      mm_(points_per_interp),
      corr_distance_(std::min(1, static_cast<int>(std::pow(static_cast<double>(n_), 0.25)))),
      xx_(x.data()),
      yy_(y.data())
{
}

double Base::interp(float x)
{
    const int j = correlated_ ? hunt(x) : locate(x);
    return rawinterp(j, x);
}

// True when x lies at or above point k in the direction of the table.
bool Base::at_or_above(double x, int k) const
{
    const bool ascending = xx_[n_ - 1] >= xx_[0];
    return ascending ? x >= xx_[k] : x < xx_[k];
}

int Base::bracket(int lower, int upper, double x)
{
    while (upper - lower > 1) {
        const int mid = (lower + upper) / 2;
        if (at_or_above(x, mid))
            lower = mid;
        else
            upper = mid;
    }
    correlated_ = std::abs(lower - last_) <= corr_distance_ ? 1 : 0;
    last_ = lower;
    return std::max(0, std::min(n_ - mm_, lower - (mm_ - 2) / 2));
}

int Base::locate(double x)
{
    if (n_ < 2 || mm_ < 2 || mm_ > n_)
        ORV_THROW(std::runtime_error, "Base::locate()");
    return bracket(0, n_ - 1, x);
}

int Base::hunt(double x)
{
    if (n_ < 2 || mm_ < 2 || mm_ > n_)
        ORV_THROW(std::runtime_error, "Base::hunt()");
    int lower = last_;
    int upper;
    int step = 1;
    if (lower < 0 || lower > n_ - 1) {
        lower = 0;
        upper = n_ - 1;
    } else if (at_or_above(x, lower)) {
        for (;;) {
            upper = lower + step;
            if (upper >= n_ - 1) {
                upper = n_ - 1;
                break;
            }
            if (!at_or_above(x, upper))
                break;
            lower = upper;
            step *= 2;
        }
    } else {
        upper = lower;
        for (;;) {
            lower = lower - step;
            if (lower <= 0) {
                lower = 0;
                break;
            }
            if (at_or_above(x, lower))
                break;
            upper = lower;
            step *= 2;
        }
    }
    return bracket(lower, upper, x);
}

Linear::Linear(const std::vector<float>& x, const std::vector<float>& y) : Base(x, y, 2) {}

double Linear::rawinterp(int j, double x)
{
    const double x0 = xx_[j], x1 = xx_[j + 1];
    if (x0 == x1)
        return yy_[j];
    return yy_[j] + ((x - x0) / (x1 - x0)) * (static_cast<double>(yy_[j + 1]) - yy_[j]);
}

Spline::Spline(const std::vector<float>& x, const std::vector<float>& y, double yp1, double ypn)
    : Base(x, y, 2), y2_(static_cast<size_t>(n_), 0.0)
{
    sety2(yp1, ypn);
}

void Spline::sety2(double yp1, double ypn)
{
    const int n = n_;
    if (n < 2)
        return; // nothing to fit; every evaluation reports the short table
    const float* x = xx_;
    const float* y = yy_;
    std::vector<double> u(static_cast<size_t>(n - 1));
    if (yp1 > 9.9e98) {
        y2_[0] = u[0] = 0.0;
    } else {
        const double h = static_cast<double>(x[1]) - x[0];
        y2_[0] = -0.5;
        u[0] = (3.0 / h) * ((static_cast<double>(y[1]) - y[0]) / h - yp1);
    }
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (static_cast<double>(x[i]) - x[i - 1]) / (static_cast<double>(x[i + 1]) - x[i - 1]);
        const double p = sig * y2_[i - 1] + 2.0;
        y2_[i] = (sig - 1.0) / p;
        const double d = (static_cast<double>(y[i + 1]) - y[i]) / (static_cast<double>(x[i + 1]) - x[i]) -
                         (static_cast<double>(y[i]) - y[i - 1]) / (static_cast<double>(x[i]) - x[i - 1]);
        u[i] = (6.0 * d / (static_cast<double>(x[i + 1]) - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (!(ypn > 9.9e98)) {
        const double h = static_cast<double>(x[n - 1]) - x[n - 2];
        qn = 0.5;
        un = (3.0 / h) * (ypn - (static_cast<double>(y[n - 1]) - y[n - 2]) / h);
    }
    y2_[n - 1] = (un - qn * u[n - 2]) / (qn * y2_[n - 2] + 1.0);
    for (int k = n - 2; k >= 0; --k)
        y2_[k] = y2_[k] * y2_[k + 1] + u[k];
}

double Spline::rawinterp(int j, double x)
{
    const double xl = xx_[j], xh = xx_[j + 1];
    const double h = xh - xl;
    if (h == 0.0)
        ORV_THROW(std::runtime_error, "Spline::rawinterp()");
    const double a = (xh - x) / h;
    const double b = (x - xl) / h;
    return a * yy_[j] + b * yy_[j + 1] + ((a * a * a - a) * y2_[j] + (b * b * b - b) * y2_[j + 1]) * (h * h) / 6.0;
}

} // namespace Interp
