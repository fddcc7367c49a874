// The reference for the factorisation: OpenBLAS's banded Cholesky (dpbtrf) on one core, on a
// band matrix of the size BM_FactorBlocks factorises, so the two rates can be set side by side.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

extern "C" {
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info);
void openblas_set_num_threads(int threads);
}

namespace {

constexpr int equations = 48000;
constexpr int half_band = 200;  // diagonal included, as MBAND counts it

void bm_dpbtrf(benchmark::State& state) {
    openblas_set_num_threads(1);
    const int n = equations, kd = half_band - 1, ldab = half_band;
    // Upper band storage: A(i, j) at ab[(kd + i - j) + j * ldab]; the matrix is that of BM_FactorBlocks.
    std::vector<double> pristine(std::size_t(ldab) * n, 0.0);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
        pristine[std::size_t(kd) + std::size_t(i) * ldab] = 4.0 * half_band;
        for (int d = 1; d < half_band && i + d < n; ++d)
            pristine[std::size_t(kd - d) + std::size_t(i + d) * ldab] = value(random);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> ab = pristine;
        state.ResumeTiming();
        int info = 0;
        dpbtrf_("U", &n, &kd, ab.data(), &ldab, &info);
        if (info != 0) state.SkipWithError("dpbtrf failed");
        benchmark::DoNotOptimize(ab.data());
    }
    state.counters["flop/s (n*b^2)"] = benchmark::Counter(double(equations) * half_band * half_band,
                                                          benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bm_dpbtrf)->Unit(benchmark::kMillisecond);

}  // namespace
