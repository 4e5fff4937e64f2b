// Minimisation of a function of n float parameters without derivatives, by Powell's
// direction-set method: line minimisations along a set of directions, the direction of
// largest decrease being replaced by the overall displacement of an iteration when that
// promises a better set. A line minimisation brackets a minimum by golden-ratio expansion
// with parabolic extrapolation (mnbrak) and locates it by Brent's method (brent).
//
// The objective is any callable of type T
//     float (const std::vector<float>& parameters, const int& changed)
// changed is -1 when any parameter may have changed; in coordinate mode the line
// minimisation along direction i passes i (zero-based), so an objective whose directions
// are the unit vectors may recompute only what depends on parameter i. A fit keeps its
// data in the callable (a functor holding its interval's samples), not in the caller.
//
// One object serves one minimisation at a time: it keeps the line being searched, which
// the objective must not disturb by starting another minimisation on the same object.
#pragma once

#include "platform/seh.h"
#include "utils/convert.h"
#include "utils/throw.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

template <class T>
class Powell {
public:
    // Minimises from the start point p, replaced by the minimum found; fret receives the
    // value there and iter the number of the iteration that converged. xi holds the n
    // directions as its columns (n rows of n floats) and is a copy: the caller's matrix is
    // never changed. ftol is the fractional tolerance on the function value, linmin_tol
    // the fractional tolerance of each line minimisation. In coordinate mode the
    // directions are never replaced.
    //
    // Throws std::runtime_error "powell exceeding maximum iterations." after 200
    // iterations (p, fret and iter = 200 describe the last one), "Too many iterations in
    // brent" when a line minimisation does not converge, and "OS exception occured: "
    // followed by the fault's name ("FLT_DIVIDE_BY_ZERO", "FLT_OVERFLOW",
    // "FLT_INVALID_OPERATION") when the search or the objective divides by zero, overflows
    // or makes an invalid operation. Whatever the objective throws passes through.
    void powell(T& objective, std::vector<float>& p, std::vector<std::vector<float>> xi, const float& ftol,
                const float& linmin_tol, int& iter, float& fret, const bool& coordinates)
    {
        try {
            const platform::fp_fault_scope clean_flags;
            search(objective, p, xi, ftol, linmin_tol, iter, fret, coordinates);
        } catch (const seh_error& e) {
            ORV_THROW(std::runtime_error, Convert::os_exception_text(seh_exception_code(e)));
        }
    }

    // Moves p to the minimum along the direction xi, which is replaced by the displacement
    // made; fret receives the minimum value. tol is handed to brent.
    void linmin(T& objective, std::vector<float>& p, std::vector<float>& xi, const float& tol, float& fret,
                const int& changed)
    {
        ncom_ = static_cast<int32_t>(p.size());
        pcom_ = p;
        xicom_ = xi;
        float ax = 0.0f, xx = 1.0f, bx = 0.0f, fa = 0.0f, fx = 0.0f, fb = 0.0f, xmin = 0.0f;
        mnbrak(objective, ax, xx, bx, fa, fx, fb, changed);
        fret = brent(objective, ax, xx, bx, tol, xmin, changed);
        for (size_t j = 0; j < p.size(); ++j) {
            xi[j] *= xmin;
            p[j] += xi[j];
        }
        pcom_.clear();
        xicom_.clear();
    }

    // From the abscissae ax and bx of the current line, finds a bracketing triple ax, bx, cx
    // with fb <= fa and fb <= fc, and the function values there.
    void mnbrak(T& objective, float& ax, float& bx, float& cx, float& fa, float& fb, float& fc, const int& changed)
    {
        constexpr double GOLD = 1.618034;
        constexpr float GLIMIT = 100.0f;
        constexpr float TINY = 1.0e-20f;
        fa = f1dim(objective, ax, changed);
        fb = f1dim(objective, bx, changed);
        if (fb > fa) {
            std::swap(ax, bx);
            std::swap(fa, fb);
        }
        cx = static_cast<float>(bx + GOLD * (bx - ax));
        fc = f1dim(objective, cx, changed);
        while (fb > fc) {
            const float r = (bx - ax) * (fb - fc);
            const float q = (bx - cx) * (fb - fa);
            float u = bx - ((bx - cx) * q - (bx - ax) * r) / (2.0f * SIGN(FMAX(std::fabs(q - r), TINY), q - r));
            const float ulim = bx + GLIMIT * (cx - bx);
            float fu;
            if ((bx - u) * (u - cx) > 0.0f) {
                fu = f1dim(objective, u, changed);
                if (fu < fc) {
                    ax = bx;
                    bx = u;
                    fa = fb;
                    fb = fu;
                    return;
                }
                if (fu > fb) {
                    cx = u;
                    fc = fu;
                    return;
                }
                u = static_cast<float>(cx + GOLD * (cx - bx));
                fu = f1dim(objective, u, changed);
            } else if ((cx - u) * (u - ulim) > 0.0f) {
                fu = f1dim(objective, u, changed);
                if (fu < fc) {
                    bx = cx;
                    cx = u;
                    u = static_cast<float>(cx + GOLD * (cx - bx));
                    fb = fc;
                    fc = fu;
                    fu = f1dim(objective, u, changed);
                }
            } else if ((u - ulim) * (ulim - cx) >= 0.0f) {
                u = ulim;
                fu = f1dim(objective, u, changed);
            } else {
                u = static_cast<float>(cx + GOLD * (cx - bx));
                fu = f1dim(objective, u, changed);
            }
            shift(ax, bx, cx, u);
            shift(fa, fb, fc, fu);
        }
    }

    // Minimum of the current line within the bracketing triple ax, bx, cx, located to the
    // fractional precision tol; xmin receives its abscissa. Throws std::runtime_error "Too
    // many iterations in brent" after 100 iterations.
    float brent(T& objective, float ax, float bx, float cx, float tol, float& xmin, const int& changed)
    {
        constexpr int ITMAX = 100;
        constexpr double CGOLD = 0.381966;
        constexpr double ZEPS = 1.0e-10;
        float a = ax < cx ? ax : cx;
        float b = ax > cx ? ax : cx;
        float x = bx, w = bx, v = bx;
        float fx = f1dim(objective, x, changed);
        float fw = fx, fv = fx;
        float e = 0.0f, d = 0.0f;
        for (int iteration = 1; iteration <= ITMAX; ++iteration) {
            const float xm = 0.5f * (a + b);
            const auto tol1 = static_cast<float>(tol * std::fabs(x) + ZEPS);
            const float tol2 = 2.0f * tol1;
            if (std::fabs(x - xm) <= tol2 - 0.5f * (b - a)) {
                xmin = x;
                return fx;
            }
            if (std::fabs(e) > tol1) {
                // Parabola through x, w and v.
                const float r = (x - w) * (fx - fv);
                float q = (x - v) * (fx - fw);
                float p = (x - v) * q - (x - w) * r;
                q = 2.0f * (q - r);
                if (q > 0.0f)
                    p = -p;
                q = std::fabs(q);
                const float etemp = e;
                e = d;
                if (std::fabs(p) >= std::fabs(0.5f * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
                    e = x >= xm ? a - x : b - x;
                    d = static_cast<float>(CGOLD * e);
                } else {
                    d = p / q;
                    const float u = x + d;
                    if (u - a < tol2 || b - u < tol2)
                        d = SIGN(tol1, xm - x);
                }
            } else {
                e = x >= xm ? a - x : b - x;
                d = static_cast<float>(CGOLD * e);
            }
            const float u = std::fabs(d) >= tol1 ? x + d : x + SIGN(tol1, d);
            const float fu = f1dim(objective, u, changed);
            if (fu <= fx) {
                if (u >= x)
                    a = x;
                else
                    b = x;
                shift(v, w, x, u);
                shift(fv, fw, fx, fu);
            } else {
                if (u < x)
                    a = u;
                else
                    b = u;
                if (fu <= fw || w == x) {
                    v = w;
                    w = u;
                    fv = fw;
                    fw = fu;
                } else if (fu <= fv || v == x || v == w) {
                    v = u;
                    fv = fu;
                }
            }
        }
        xmin = x;
        ORV_THROW(std::runtime_error, "Too many iterations in brent");
    }

    // The objective at line origin + x * line direction.
    float f1dim(T& objective, float x, const int& changed)
    {
        std::vector<float> xt(static_cast<size_t>(ncom_));
        for (size_t j = 0; j < xt.size(); ++j)
            xt[j] = pcom_[j] + x * xicom_[j];
        return evaluate(objective, xt, changed);
    }

private:
    static float SQR(float a) { return a == 0.0f ? 0.0f : a * a; }
    static float FMAX(float a, float b) { return a > b ? a : b; }
    static float SIGN(float a, float b) { return b > 0.0f ? std::fabs(a) : -std::fabs(a); }
    // a, b, c = b, c, d
    static void shift(float& a, float& b, float& c, float d)
    {
        a = b;
        b = c;
        c = d;
    }

    // The objective, failing with seh_error when it or the search since the previous
    // evaluation raised a floating-point fault.
    static float evaluate(T& objective, const std::vector<float>& parameters, const int& changed)
    {
        return platform::fp_checked(objective(parameters, changed));
    }

    void search(T& objective, std::vector<float>& p, std::vector<std::vector<float>>& xi, const float& ftol,
                const float& linmin_tol, int& iter, float& fret, const bool& coordinates)
    {
        const size_t n = p.size();
        std::vector<float> pt(p), ptt(n), xit(n);
        fret = evaluate(objective, p, -1);
        for (iter = 1;; ++iter) {
            const float fp = fret;
            size_t ibig = 0; // one-based; 0 while no direction has decreased the function
            float del = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                for (size_t j = 0; j < n; ++j)
                    xit[j] = xi[j][i];
                const float fptt = fret;
                linmin(objective, p, xit, linmin_tol, fret, coordinates ? static_cast<int>(i) : -1);
                if (fptt - fret > del) {
                    del = fptt - fret;
                    ibig = i + 1;
                }
            }
            if (2.0f * (fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) + 1.0e-25f) {
                platform::fp_checked(fret);
                return;
            }
            if (iter == 200)
                ORV_THROW(std::runtime_error, "powell exceeding maximum iterations.");
            if (coordinates)
                continue;
            for (size_t j = 0; j < n; ++j) {
                ptt[j] = 2.0f * p[j] - pt[j];
                xit[j] = p[j] - pt[j];
                pt[j] = p[j];
            }
            const float fptt = evaluate(objective, ptt, -1);
            if (fptt < fp) {
                const float t = 2.0f * (fp - 2.0f * fret + fptt) * SQR(fp - fret - del) - del * SQR(fp - fptt);
                if (t < 0.0f) {
                    linmin(objective, p, xit, linmin_tol, fret, -1);
                    if (ibig > 0) {
                        for (size_t j = 0; j < n; ++j) {
                            xi[j][ibig - 1] = xi[j][n - 1];
                            xi[j][n - 1] = xit[j];
                        }
                    }
                }
            }
        }
    }

    int32_t ncom_ = 0;          // number of parameters of the current line
    std::vector<float> pcom_;   // the point the current line starts from
    std::vector<float> xicom_;  // the direction of the current line
};
