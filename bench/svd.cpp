// Least-squares solution by svdcmp + truncation of the singular values below 1e-5 of the
// largest + svbksb, on the shapes of the weighing fits (a few hundred to a few thousand
// rows, 2 to 20 columns), against LAPACK when it is available: dgelsd (divide-and-conquer
// least squares, double), sgelsd (the same in single precision) and dgesvd (the full
// factorisation, U thin) followed by the same truncated solve.
// BM_svd_solve reports the counters dgelsd_ratio, sgelsd_ratio and dgesvd_ratio = own time /
// LAPACK time, measured in one run. Every call starts from a fresh copy of the matrix.
#include "math/SVD.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<float>>;

struct Problem {
    int m, n;
    Matrix a;            // rows
    std::vector<float> b;
};

Problem problem(int m, int n)
{
    std::mt19937 gen(4242);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    Problem p{m, n, Matrix(static_cast<size_t>(m), std::vector<float>(static_cast<size_t>(n))),
              std::vector<float>(static_cast<size_t>(m))};
    for (auto& row : p.a)
        for (auto& x : row)
            x = dist(gen);
    for (auto& x : p.b)
        x = dist(gen);
    return p;
}

// Seconds per call of f, averaged over at least 0.2 s of calls.
double seconds_per_call(const std::function<void()>& f)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    size_t calls = 0;
    double elapsed = 0.0;
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < 0.2);
    return elapsed / static_cast<double>(calls);
}

// The library's path, working in preallocated storage.
class OwnSolver {
public:
    explicit OwnSolver(const Problem& p)
        : p_(p), u_(p.a), w_(static_cast<size_t>(p.n)), v_(static_cast<size_t>(p.n), std::vector<float>(static_cast<size_t>(p.n))),
          x_(static_cast<size_t>(p.n))
    {
    }
    void run()
    {
        for (size_t i = 0; i < u_.size(); ++i)
            std::copy(p_.a[i].begin(), p_.a[i].end(), u_[i].begin());
        svdcmp(u_, p_.m, p_.n, w_, v_);
        const float limit = 1e-5f * *std::max_element(w_.begin(), w_.end());
        for (float& s : w_)
            if (s < limit)
                s = 0.0f;
        svbksb(u_, w_, v_, p_.m, p_.n, p_.b, x_);
        benchmark::DoNotOptimize(x_.data());
    }

private:
    const Problem& p_;
    Matrix u_;
    std::vector<float> w_;
    Matrix v_;
    std::vector<float> x_;
};

} // namespace

#ifdef ORV_HAVE_LAPACK
extern "C" {
void dgelsd_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b, const int* ldb,
             double* s, const double* rcond, int* rank, double* work, const int* lwork, int* iwork, int* info);
void sgelsd_(const int* m, const int* n, const int* nrhs, float* a, const int* lda, float* b, const int* ldb,
             float* s, const float* rcond, int* rank, float* work, const int* lwork, int* iwork, int* info);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info,
             size_t jobu_len, size_t jobvt_len);
}

namespace {

// dgelsd or sgelsd on a column-major copy of the problem.
template <class Real>
class LapackLeastSquares {
public:
    explicit LapackLeastSquares(const Problem& p)
        : m_(p.m), n_(p.n), ldb_(std::max(p.m, p.n)), a0_(static_cast<size_t>(m_) * n_), b0_(static_cast<size_t>(ldb_)),
          a_(a0_.size()), b_(b0_.size()), s_(static_cast<size_t>(std::min(m_, n_)))
    {
        for (int i = 0; i < m_; ++i)
            for (int j = 0; j < n_; ++j)
                a0_[static_cast<size_t>(j) * m_ + i] = p.a[i][j];
        for (int i = 0; i < m_; ++i)
            b0_[i] = p.b[i];
        Real query = 0;
        int iquery = 0;
        call(-1, &query, &iquery);
        work_.resize(static_cast<size_t>(query));
        iwork_.resize(static_cast<size_t>(std::max(iquery, 1)));
    }
    void run()
    {
        std::copy(a0_.begin(), a0_.end(), a_.begin());
        std::copy(b0_.begin(), b0_.end(), b_.begin());
        call(static_cast<int>(work_.size()), work_.data(), iwork_.data());
        benchmark::DoNotOptimize(b_.data());
    }

private:
    void call(int lwork, Real* work, int* iwork)
    {
        const int nrhs = 1;
        const Real rcond = static_cast<Real>(1e-5);
        int rank = 0, info = 0;
        if constexpr (sizeof(Real) == sizeof(double))
            dgelsd_(&m_, &n_, &nrhs, a_.data(), &m_, b_.data(), &ldb_, s_.data(), &rcond, &rank, work, &lwork, iwork, &info);
        else
            sgelsd_(&m_, &n_, &nrhs, a_.data(), &m_, b_.data(), &ldb_, s_.data(), &rcond, &rank, work, &lwork, iwork, &info);
    }

    int m_, n_, ldb_;
    std::vector<Real> a0_, b0_, a_, b_, s_, work_;
    std::vector<int> iwork_;
};

// dgesvd (thin U, full V^T) and the truncated solve x = V diag(1/s) U^T b.
class LapackSvd {
public:
    explicit LapackSvd(const Problem& p)
        : m_(p.m), n_(p.n), k_(std::min(m_, n_)), a0_(static_cast<size_t>(m_) * n_), b_(p.b.begin(), p.b.end()),
          a_(a0_.size()), s_(static_cast<size_t>(k_)), u_(static_cast<size_t>(m_) * k_),
          vt_(static_cast<size_t>(n_) * n_), t_(static_cast<size_t>(k_)), x_(static_cast<size_t>(n_))
    {
        for (int i = 0; i < m_; ++i)
            for (int j = 0; j < n_; ++j)
                a0_[static_cast<size_t>(j) * m_ + i] = p.a[i][j];
        double query = 0;
        call(-1, &query);
        work_.resize(static_cast<size_t>(query));
    }
    void run()
    {
        std::copy(a0_.begin(), a0_.end(), a_.begin());
        call(static_cast<int>(work_.size()), work_.data());
        const double limit = 1e-5 * s_[0];
        for (int j = 0; j < k_; ++j) {
            double sum = 0.0;
            for (int i = 0; i < m_; ++i)
                sum += u_[static_cast<size_t>(j) * m_ + i] * b_[i];
            t_[j] = s_[j] >= limit && s_[j] != 0.0 ? sum / s_[j] : 0.0;
        }
        for (int i = 0; i < n_; ++i) {
            double sum = 0.0;
            for (int j = 0; j < k_; ++j)
                sum += vt_[static_cast<size_t>(i) * n_ + j] * t_[j];
            x_[i] = sum;
        }
        benchmark::DoNotOptimize(x_.data());
    }

private:
    void call(int lwork, double* work)
    {
        int info = 0;
        dgesvd_("S", "A", &m_, &n_, a_.data(), &m_, s_.data(), u_.data(), &m_, vt_.data(), &n_, work, &lwork, &info, 1, 1);
    }

    int m_, n_, k_;
    std::vector<double> a0_, b_, a_, s_, u_, vt_, t_, x_, work_;
};

void BM_dgelsd(benchmark::State& state)
{
    const auto p = problem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    LapackLeastSquares<double> solver(p);
    for (auto _ : state)
        solver.run();
}

void BM_dgesvd(benchmark::State& state)
{
    const auto p = problem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    LapackSvd solver(p);
    for (auto _ : state)
        solver.run();
}

} // namespace
#endif

namespace {

const std::vector<std::vector<int64_t>> shapes = {{20, 8}, {200, 12}, {500, 2}, {1000, 6}, {2000, 20}, {5000, 10}};

void add_shapes(benchmark::internal::Benchmark* b)
{
    for (const auto& s : shapes)
        b->Args(s);
}

void BM_svd_solve(benchmark::State& state)
{
    const auto p = problem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OwnSolver solver(p);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (auto _ : state)
        solver.run();
    const double own = std::chrono::duration<double>(clock::now() - start).count() /
                       static_cast<double>(state.iterations());
#ifdef ORV_HAVE_LAPACK
    LapackLeastSquares<double> dgelsd(p);
    LapackLeastSquares<float> sgelsd(p);
    LapackSvd dgesvd(p);
    state.counters["dgelsd_ratio"] = own / seconds_per_call([&] { dgelsd.run(); });
    state.counters["sgelsd_ratio"] = own / seconds_per_call([&] { sgelsd.run(); });
    state.counters["dgesvd_ratio"] = own / seconds_per_call([&] { dgesvd.run(); });
#else
    (void)own;
#endif
}

} // namespace

BENCHMARK(BM_svd_solve)->Apply(add_shapes)->Unit(benchmark::kMicrosecond);
#ifdef ORV_HAVE_LAPACK
BENCHMARK(BM_dgelsd)->Apply(add_shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dgesvd)->Apply(add_shapes)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK_MAIN();
