// Solves and unit-vector projections with the factored blocks, against dense references.
#include "solver/factored_stiffness.hpp"

#include <gtest/gtest.h>

#include <random>

#include "solver/dense_pencil.hpp"
#include "solver/factored_model.hpp"
#include "solver/jacobi.hpp"

namespace klt {
namespace {

// Diagonally dominant band matrix with some zero couplings (zero factors, short extents).
testing::Dense random_band_spd(int n, int band, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    testing::Dense k(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < std::min(n, i + band); ++j)
            if (rng() % 4 != 0) k(i, j) = k(j, i) = u(rng);
    for (int i = 0; i < n; ++i) {
        double sum = 1.0;
        for (int j = 0; j < n; ++j)
            if (j != i) sum += std::abs(k(i, j));
        k(i, i) = sum;
    }
    return k;
}

struct Layout { int equations, band, block_size; };

class FactoredStiffnessLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(FactoredStiffnessLayouts, SolveAndProjectionMatchDenseReferences)
{
    const Layout c = GetParam();
    std::mt19937 rng(7u + unsigned(c.band * 31 + c.block_size));
    const testing::Dense k = random_band_spd(c.equations, c.band, rng);
    MemoryPageFile file;
    const int blocks = testing::factor_into_store(k, c.band, c.block_size, file);
    PagedStoreReader reader(file);
    const FactoredStiffness stiffness(reader, c.block_size, c.band, blocks, c.equations);

    constexpr int vectors = 5;
    VectorBlock x(c.equations, vectors);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : x.values()) v = u(rng);
    VectorBlock reference = x;
    const testing::Factors f = testing::factor_udu(k);
    for (int j = 0; j < vectors; ++j) testing::solve_udu(f, reference.column(j));
    stiffness.solve(x);
    for (int j = 0; j < vectors; ++j)
        for (int e = 0; e < c.equations; ++e) EXPECT_NEAR(x(e, j), reference(e, j), 1e-12) << e << ' ' << j;

    // X0ᵀ·K·X0 picks the entries of K at the base equations (1-based, ascending).
    const std::vector<int> base{1, 4, 5, c.equations - 6, c.equations};
    const int nq = int(base.size());
    std::vector<double> k_star(packed_length(nq), 99.0);
    stiffness.project_unit_vectors(base, k_star);
    for (int i = 0; i < nq; ++i)
        for (int j = i; j < nq; ++j)
            EXPECT_NEAR(k_star[packed_index(nq, i, j)], k(base[i] - 1, base[j] - 1), 1e-12) << i << ' ' << j;
}

INSTANTIATE_TEST_SUITE_P(, FactoredStiffnessLayouts,
                         ::testing::Values(Layout{23, 4, 23},   // one block
                                           Layout{23, 4, 5},    // band within the next block
                                           Layout{23, 12, 5},   // band over three blocks
                                           Layout{23, 12, 3},   // over four, last block short
                                           Layout{23, 1, 6}));  // diagonal only

}  // namespace
}  // namespace klt
