// Solves and unit-vector projections with the factored blocks, against dense references.
#include "solver/factored_stiffness.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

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

// Both sweeps written out one row and one update at a time, in the order the solve keeps:
// forward over the rows above (nearest last), z / D, then back over the rows below (nearest first).
void plain_sweeps(const std::vector<EquationBlock>& blocks, int equations, VectorBlock& x)
{
    const int rows = blocks.front().shape().rows;
    auto row = [&](int g) { return std::as_const(blocks[std::size_t(g / rows)]).view().row(g % rows); };
    auto extent = [&](int g) { return std::as_const(blocks[std::size_t(g / rows)]).view().extent(g % rows); };
    for (int j = 0; j < x.columns(); ++j) {
        std::vector<double> w(std::size_t(blocks.size()) * rows, 0.0);
        for (int g = 0; g < equations; ++g) w[std::size_t(g)] = x(g, j);
        const int n = int(w.size());
        for (int g = 0; g < n; ++g)
            for (int k = std::max(0, g - blocks.front().shape().band + 1); k < g; ++k)
                if (row(k)[0] != 0.0 && g - k < extent(k) && row(k)[g - k] != 0.0)
                    w[std::size_t(g)] = w[std::size_t(g)] - row(k)[g - k] * w[std::size_t(k)];
        for (int g = 0; g < n; ++g)
            if (row(g)[0] != 0.0) w[std::size_t(g)] *= 1.0 / row(g)[0];
        for (int g = n - 1; g >= 0; --g)
            if (row(g)[0] != 0.0)
                for (int t = 1; t < extent(g); ++t)
                    if (row(g)[t] != 0.0) w[std::size_t(g)] = w[std::size_t(g)] - row(g)[t] * w[std::size_t(g + t)];
        for (int g = 0; g < equations; ++g) x(g, j) = w[std::size_t(g)];
    }
}

// The solve sweeps several rows at a time; every value keeps the bits of the plain sweeps, over
// bands wider than a block, uncoupled rows, a short last block and vector counts around the
// vector widths.
TEST(FactoredStiffness, SolveGivesTheBitsOfThePlainSweeps)
{
    struct Case { int equations, band, block_size, vectors; };
    for (const Case c : {Case{61, 19, 7, 28}, Case{50, 9, 50, 7}, Case{45, 30, 11, 1}, Case{40, 1, 6, 3}}) {
        std::mt19937 rng(unsigned(c.equations + c.band));
        testing::Dense k = random_band_spd(c.equations, c.band, rng);
        for (int i = 3; i < c.equations; i += 5)
            for (int j = 0; j < c.equations; ++j)
                if (j != i) k(i, j) = k(j, i) = 0.0;
        const int band = std::max(1, testing::half_band(k));
        const int count = (c.equations - 1) / c.block_size + 1;
        std::vector<EquationBlock> blocks(std::size_t(count), EquationBlock(BlockShape{c.block_size, band, 0}));
        for (int e = 0; e < c.equations; ++e)
            for (int d = 0; d < band && e + d < c.equations; ++d)
                blocks[std::size_t(e / c.block_size)].view().band(e % c.block_size, d) = k(e, e + d);
        MemoryPageFile file;
        PagedStoreWriter writer(file);
        factor_blocks(blocks, c.equations, writer);
        PagedStoreReader reader(file);
        const FactoredStiffness stiffness(reader, c.block_size, band, count, c.equations);

        VectorBlock x(c.equations, c.vectors);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (double& v : x.values()) v = rng() % 6 == 0 ? -0.0 : u(rng);
        VectorBlock want = x;
        plain_sweeps(blocks, c.equations, want);
        stiffness.solve(x);
        EXPECT_EQ(std::memcmp(x.values().data(), want.values().data(), x.values().size() * sizeof(double)), 0)
            << c.equations << " equations, band " << band << ", blocks of " << c.block_size << ", "
            << c.vectors << " vectors";
    }
}

}  // namespace
}  // namespace klt
