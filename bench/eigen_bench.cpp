// Subspace iteration kernels: packed projection, back-transformation, projected Jacobi.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "solver/eigen_certificate.hpp"
#include "solver/eigen_steps.hpp"
#include "solver/jacobi.hpp"

namespace {

// The generator is seeded by the caller, so a benchmark gets the same data each time it is
// entered. Two operands of one kernel take different seeds, otherwise they would hold the same
// numbers.
std::vector<double> random_values(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = u(rng);
    return v;
}

// Projection of nq vectors over 20000 equations: the cost per iteration besides the solve.
void bm_packed_product(benchmark::State& state)
{
    const int rows = 20000, nq = int(state.range(0));
    const auto a = random_values(std::size_t(rows) * nq, 1), b = random_values(std::size_t(rows) * nq, 2);
    std::vector<double> p(klt::packed_length(nq));
    for (auto _ : state) {
        // p is not cleared between passes. Only the time of the call matters here, not the values
        // left in p.
        klt::accumulate_packed_product(p, a, b, rows, nq);
        benchmark::DoNotOptimize(p.data());
    }
    // One item is one row's contribution to one stored entry of the packed result, so the rate can
    // be compared between sizes.
    state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * std::int64_t(klt::packed_length(nq)));
}
BENCHMARK(bm_packed_product)->Arg(12)->Arg(24)->Arg(98);

void bm_back_transformation(benchmark::State& state)
{
    const int rows = 20000, nq = int(state.range(0));
    const auto x = random_values(std::size_t(rows) * nq, 3), q = random_values(std::size_t(nq) * nq, 4);
    std::vector<int> columns(static_cast<std::size_t>(nq));
    // The identity selection: column j of the result comes from column j of q, with nothing
    // skipped or reordered.
    for (int j = 0; j < nq; ++j) columns[j] = j;
    std::vector<double> out(x.size());
    for (auto _ : state) {
        klt::multiply_by_columns(x, rows, nq, q, columns, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The count is kept in 64 bits. At nq = 98 one pass is 20000 · 98 · 98 = 192080000 items, so
    // twelve passes already exceed a 32-bit int.
    state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * nq * nq);
}
BENCHMARK(bm_back_transformation)->Arg(12)->Arg(24)->Arg(98);

// A dense SPD pencil, as in the first iteration before the subspace has settled.
void bm_jacobi(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto b = random_values(std::size_t(n) * n, 5), c = random_values(std::size_t(n) * n, 6);
    std::vector<double> k(klt::packed_length(n)), m(k.size());
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double sk = i == j ? 0.5 : 0.0, sm = i == j ? 0.1 : 0.0;
            for (int r = 0; r < n; ++r) {
                sk += b[r * n + i] * b[r * n + j];
                sm += c[r * n + i] * c[r * n + j];
            }
            k[klt::packed_index(n, i, j)] = sk;
            m[klt::packed_index(n, i, j)] = sm;
        }
    std::vector<double> q(std::size_t(n) * n);
    for (auto _ : state) {
        // Each pass starts from fresh copies, so that it does not begin with matrices an earlier
        // pass has worked on. The copying is inside the timing, but it grows with n² only.
        std::vector<double> kk = k, mm = m;
        benchmark::DoNotOptimize(klt::jacobi_generalized(kk, mm, q, n));
    }
}
BENCHMARK(bm_jacobi)->Arg(12)->Arg(24)->Arg(98)->Unit(benchmark::kMillisecond);

// Lehmann's bounds for one count on a basis of nq vectors near eigenvectors: the q³ work that the
// search for a certifying shift repeats some tens of times.
void bm_lehmann_bounds(benchmark::State& state)
{
    const int nq = int(state.range(0));
    const auto noise = random_values(std::size_t(nq) * nq * 3, 5);
    klt::RitzGrams g{klt::SmallMatrix(nq), klt::SmallMatrix(nq), klt::SmallMatrix(nq),
                     klt::SmallMatrix(nq), klt::SmallMatrix(nq), klt::SmallMatrix(nq)};
    for (int i = 0; i < nq; ++i) {
        const double lambda = 1.0 + i;  // Kz = diag(lambda), Mz = I, G = diag(1/lambda), perturbed
        for (int j = 0; j <= i; ++j) {
            // One perturbation of at most 1e-6 is used for all three matrices and mirrored across
            // the diagonal, so they stay symmetric. It is small beside the diagonals, the least of
            // which is 1/98, about 0.01, in G at the largest size.
            const double e = 1e-6 * noise[std::size_t(i) * nq + j];
            g.kz(i, j) = g.kz(j, i) = (i == j ? lambda : 0.0) + e;
            g.mz(i, j) = g.mz(j, i) = (i == j ? 1.0 : 0.0) + e;
            g.g(i, j) = g.g(j, i) = (i == j ? 1.0 / lambda : 0.0) + e;
            g.kz_error(i, j) = g.kz_error(j, i) = g.mz_error(i, j) = g.mz_error(j, i) = g.g_error(i, j) =
                g.g_error(j, i) = 1e-15;
        }
    }
    // The halving is an integer division, and the sizes are even, so the shift falls midway
    // between two of the values 1 to nq. For nq = 12 it is 1/6.5, between the 6 and the 7, well
    // clear of both.
    for (auto _ : state) benchmark::DoNotOptimize(klt::lehmann_bounds(g, 1.0 / (nq / 2 + 0.5)));
}
BENCHMARK(bm_lehmann_bounds)->Arg(12)->Arg(28)->Arg(98)->Unit(benchmark::kMicrosecond);

}  // namespace
