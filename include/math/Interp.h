// One-dimensional interpolation over a table of points (x[i], y[i]).
//
// An interpolator does not copy its table: it keeps pointers to the first elements of the
// caller's vectors, which must stay alive and unreallocated while it is used. Values
// changed in place are seen by the linear interpolator at once; the spline keeps the
// second derivatives of the table as it was built. Abscissae may be ascending or
// descending. Failures are thrown as std::runtime_error.
#pragma once

#include <vector>

namespace Interp {

class Base {
public:
    // Table of the points of x and y (the shorter of the two sets the count); each
    // evaluation uses points_per_interp consecutive points.
    Base(const std::vector<float>& x, const std::vector<float>& y, int points_per_interp);
    virtual ~Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Interpolated ordinate at x; positions outside the table extrapolate the end segments.
    double interp(float x);

    // Start index j of the segment [x[j], x[j+1]] used for x, by bisection or by hunting
    // outward from the previous result; both give the same index.
    int locate(double x);
    int hunt(double x);

    // The value on segment j at x.
    virtual double rawinterp(int j, double x) = 0;

protected:
    int n_;                 // number of points
    int mm_;                // points per interpolation
    int last_ = 0;          // bracket of the previous search
    int correlated_ = 0;    // 1 when the next search should hunt
    int corr_distance_;     // largest bracket distance that still counts as close
    const float* xx_;
    const float* yy_;

private:
    bool at_or_above(double x, int k) const;
    int bracket(int lower, int upper, double x);
};

class Linear : public Base {
public:
    Linear(const std::vector<float>& x, const std::vector<float>& y);
    double rawinterp(int j, double x) override;
};

// Cubic spline; a prescribed end derivative above 9.9e98 (infinity included) makes that
// end natural (zero second derivative).
class Spline : public Base {
public:
    Spline(const std::vector<float>& x, const std::vector<float>& y, double yp1 = 1.0e99, double ypn = 1.0e99);
    double rawinterp(int j, double x) override;

private:
    void sety2(double yp1, double ypn);
    std::vector<double> y2_;
};

} // namespace Interp
