#include "math/Powell.h"

#include "error_text.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

using orv_test::error_text;
using Matrix = std::vector<std::vector<float>>;

Matrix unit(size_t n)
{
    Matrix xi(n, std::vector<float>(n, 0.0f));
    for (size_t i = 0; i < n; ++i)
        xi[i][i] = 1.0f;
    return xi;
}

// An objective wrapping any function; it records every evaluation.
struct Owner {
    explicit Owner(std::function<float(const std::vector<float>&)> objective) : f(std::move(objective)) {}

    std::function<float(const std::vector<float>&)> f;
    std::vector<std::vector<float>> points;
    std::vector<int> changed;

    float operator()(const std::vector<float>& p, const int& ch)
    {
        points.push_back(p);
        changed.push_back(ch);
        return f(p);
    }
};

struct Result {
    std::vector<float> p;
    int iter = -1;
    float fret = NAN;
};

Result minimise(Owner& owner, std::vector<float> start, bool coordinates = false, float ftol = 1e-6f)
{
    Result r;
    r.p = std::move(start);
    Powell<Owner> powell;
    powell.powell(owner, r.p, unit(r.p.size()), ftol, 2e-4f, r.iter, r.fret, coordinates);
    return r;
}

float quadratic(const std::vector<float>& p)
{
    return (p[0] - 1.0f) * (p[0] - 1.0f) + 10.0f * (p[1] + 2.0f) * (p[1] + 2.0f);
}

// Two parameters that only a change of directions decouples.
float coupled(const std::vector<float>& p)
{
    const float a = p[0] - p[1], b = p[0] + p[1] - 2.0f;
    return 5.0f * a * a + 0.1f * b * b;
}

TEST(Powell, QuadraticConvergesToItsMinimum)
{
    Owner owner{quadratic};
    const auto r = minimise(owner, {0.0f, 0.0f});
    EXPECT_NEAR(r.p[0], 1.0f, 1e-3f);
    EXPECT_NEAR(r.p[1], -2.0f, 1e-3f);
    EXPECT_NEAR(r.fret, 0.0f, 1e-5f);
    EXPECT_EQ(r.fret, quadratic(r.p));
    EXPECT_GE(r.iter, 1);
    EXPECT_LE(r.iter, 4);
    EXPECT_EQ(owner.changed.front(), -1);
}

TEST(Powell, AnyCallableIsAnObjective)
{
    // A functor keeping its own data, as a fit holds its interval's samples; it sees the
    // same points as the same function behind a std::function.
    struct Fit {
        std::vector<float> target;
        int calls = 0;
        float operator()(const std::vector<float>& p, const int&)
        {
            ++calls;
            float s = 0.0f;
            for (size_t i = 0; i < p.size(); ++i)
                s += (p[i] - target[i]) * (p[i] - target[i]) * float(i + 1);
            return s;
        }
    } fit{{1.5f, -0.5f}};
    std::vector<float> p{0.0f, 0.0f};
    int iter = 0;
    float fret = 0.0f;
    Powell<Fit> powell;
    powell.powell(fit, p, unit(2), 1e-6f, 2e-4f, iter, fret, false);
    EXPECT_NEAR(p[0], 1.5f, 1e-3f);
    EXPECT_NEAR(p[1], -0.5f, 1e-3f);

    Owner owner{[&](const std::vector<float>& q) { return fit(q, -1); }};
    const Result r = minimise(owner, {0.0f, 0.0f});
    EXPECT_EQ(r.p, p);
    EXPECT_EQ(r.fret, fret);
    EXPECT_EQ(r.iter, iter);
}

TEST(Powell, NothingToMoveEndsInTheFirstIteration)
{
    struct Case {
        const char* name;
        std::function<float(const std::vector<float>&)> f;
        std::vector<float> start;
        float ftol;
    };
    const Case cases[] = {
        {"no parameters", [](const std::vector<float>&) { return 3.5f; }, {}, 1e-6f},
        {"start at minimum", quadratic, {1.0f, -2.0f}, 1e-6f},
        {"start at minimum, ftol 0", quadratic, {1.0f, -2.0f}, 0.0f},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Owner owner{t.f};
        const auto r = minimise(owner, t.start, false, t.ftol);
        EXPECT_EQ(r.iter, 1);
        EXPECT_EQ(r.p, t.start);
        EXPECT_EQ(r.fret, t.f(t.start));
        if (t.start.empty()) {
            EXPECT_EQ(owner.points.size(), 1u);
        }
    }
}

// In one line minimisation every trial point lies on one line through the line's origin;
// with unit directions, consecutive trial points then differ in one coordinate only.
size_t coordinates_moved(const std::vector<float>& a, const std::vector<float>& b)
{
    size_t moved = 0;
    for (size_t j = 0; j < a.size(); ++j)
        moved += a[j] != b[j];
    return moved;
}

TEST(Powell, CoordinateModeNamesTheParameterAndKeepsTheDirections)
{
    Owner owner{coupled};
    const auto r = minimise(owner, {3.0f, -1.0f}, true);
    EXPECT_NEAR(r.p[0], 1.0f, 2e-2f);
    EXPECT_NEAR(r.p[1], 1.0f, 2e-2f);
    ASSERT_GT(r.iter, 2); // coordinate steps zigzag on this function
    EXPECT_EQ(owner.changed.front(), -1);
    int expected = 0;
    for (size_t e = 1; e < owner.changed.size(); ++e) {
        const int ch = owner.changed[e];
        if (ch != expected) {
            // the next line minimisation of the same iteration, or the first of the next
            ASSERT_EQ(ch, (expected + 1) % 2) << "evaluation " << e;
            expected = ch;
        }
        // Only the named parameter moves between evaluations of one line minimisation.
        if (owner.changed[e - 1] == ch) {
            EXPECT_EQ(owner.points[e - 1][static_cast<size_t>(1 - ch)], owner.points[e][static_cast<size_t>(1 - ch)])
                << "evaluation " << e;
        }
    }
    // Without coordinate mode the same function gets a new direction that moves both.
    Owner free{coupled};
    minimise(free, {3.0f, -1.0f});
    bool diagonal_line = false;
    for (size_t e = 1; e < free.points.size(); ++e)
        diagonal_line |= coordinates_moved(free.points[e - 1], free.points[e]) == 2 && free.changed[e] == -1 &&
                         free.changed[e - 1] == -1 && e > 1;
    EXPECT_TRUE(diagonal_line);
}

TEST(Powell, CallersDirectionsAreNotChanged)
{
    Owner owner{coupled};
    const Matrix xi{{1.0f, 0.0f}, {0.0f, 1.0f}};
    const Matrix before = xi;
    std::vector<float> p{3.0f, -1.0f};
    int iter = 0;
    float fret = 0.0f;
    Powell<Owner> powell;
    powell.powell(owner, p, xi, 1e-6f, 2e-4f, iter, fret, false);
    EXPECT_GT(iter, 1);
    EXPECT_EQ(xi, before);
}

TEST(Powell, FloatingPointFaultsBecomeTheirOsExceptionTexts)
{
    float zero = 0.0f; // read at run time, so no division is folded away
    struct Case {
        const char* text;
        std::function<float(const std::vector<float>&)> f;
    };
    const Case cases[] = {
        // divides by zero once the search passes p0 = 2 on its way to the minimum at 3
        {"OS exception occured: FLT_DIVIDE_BY_ZERO",
         [&](const std::vector<float>& p) { return (p[0] - 3.0f) * (p[0] - 3.0f) / (p[0] > 2.0f ? zero : 1.0f); }},
        // decreases without bound: the bracket expands until the arithmetic overflows
        {"OS exception occured: FLT_OVERFLOW", [](const std::vector<float>& p) { return -p[0]; }},
        {"OS exception occured: FLT_INVALID_OPERATION",
         [&](const std::vector<float>& p) { return p[0] > 2.0f ? zero / zero : (p[0] - 3.0f) * (p[0] - 3.0f); }},
    };
    for (const auto& t : cases) {
        Owner owner{t.f};
        EXPECT_EQ(error_text<std::runtime_error>([&] { minimise(owner, {0.0f}); }), t.text);
    }
}

TEST(Powell, CallersFloatingPointFlagsNeitherTripTheSearchNorGetLost)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float zero = 0.0f;
    volatile float inf = 1.0f / zero; // flags a division by zero before the search
    (void)inf;
    Owner owner{quadratic};
    const auto r = minimise(owner, {0.0f, 0.0f});
    EXPECT_NEAR(r.p[0], 1.0f, 1e-3f);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(Powell, ObjectivesOwnExceptionsPassThrough)
{
    Owner owner{[](const std::vector<float>& p) -> float {
        if (p[0] > 0.5f)
            throw std::runtime_error("x");
        return (p[0] - 1.0f) * (p[0] - 1.0f);
    }};
    EXPECT_EQ(error_text<std::runtime_error>([&] { minimise(owner, {0.0f}); }), "x");
    Owner text_thrower{[](const std::vector<float>&) -> float { throw "bare"; }};
    EXPECT_EQ(error_text<const char*>([&] { minimise(text_thrower, {0.0f}); }), "bare");
}

TEST(Powell, LimitsOfIterationsAreReported)
{
    // A tolerance below float resolution keeps Brent's search from ever settling.
    Owner owner{quadratic};
    std::vector<float> p{0.0f, 0.0f};
    int iter = 0;
    float fret = 0.0f;
    Powell<Owner> powell;
    EXPECT_EQ(error_text<std::runtime_error>(
                  [&] { powell.powell(owner, p, unit(2), 1e-6f, 0.0f, iter, fret, false); }),
              "Too many iterations in brent");

    // Coordinate steps crawl along a narrow diagonal valley: every iteration gains a little,
    // so without a tolerance the search runs into its limit.
    const auto valley = [](const std::vector<float>& q) {
        const float across = q[0] - q[1], along = q[0] + q[1] - 2.0f;
        return 1000.0f * across * across + 0.001f * along * along;
    };
    Owner crawler{valley};
    p = {0.0f, 0.0f};
    EXPECT_EQ(error_text<std::runtime_error>([&] { powell.powell(crawler, p, unit(2), 0.0f, 2e-4f, iter, fret, true); }),
              "powell exceeding maximum iterations.");
    EXPECT_EQ(iter, 200);
    EXPECT_EQ(fret, valley(p));
    EXPECT_LT(fret, valley({0.0f, 0.0f}));
}

TEST(Powell, AgreesWithIndependentMinimiser)
{
    const auto records = reference::load("powell_reference.txt");
    for (const auto& rec : records) {
        SCOPED_TRACE(rec.label());
        const auto name = rec.params.at("function");
        std::function<float(const std::vector<float>&)> f;
        if (name == "coupled") {
            f = [](const std::vector<float>& p) {
                const float a = p[0] - 1.0f, b = p[1] + 2.0f;
                return a * a + 10.0f * b * b + 3.0f * a * b;
            };
        } else if (name == "rosenbrock") {
            f = [](const std::vector<float>& p) {
                const float a = 1.0f - p[0], b = p[1] - p[0] * p[0];
                return a * a + 100.0f * b * b;
            };
        } else if (name == "decay") {
            f = [t = rec.floats("t"), y = rec.floats("y")](const std::vector<float>& p) {
                float s = 0.0f;
                for (size_t i = 0; i < t.size(); ++i) {
                    const float d = p[0] * std::exp(-p[1] * t[i]) + p[2] - y[i];
                    s += d * d;
                }
                return s;
            };
        } else {
            FAIL() << "unknown function " << name;
        }
        Owner owner{f};
        const auto r = minimise(owner, rec.floats("start"), false, 1e-7f);
        const auto& xmin = rec.array("xmin");
        for (size_t j = 0; j < xmin.size(); ++j)
            EXPECT_NEAR(r.p[j], xmin[j], 1e-2 * std::max(1.0, std::abs(xmin[j]))) << "parameter " << j;
        EXPECT_NEAR(r.fret, rec.array("fmin")[0], 1e-4 + 1e-3 * rec.array("fmin")[0]);
    }
}

} // namespace
