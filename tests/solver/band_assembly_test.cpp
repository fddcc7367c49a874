// Band assembly and diagonal pass against a dense reference.
#include "solver/band_assembly.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "job/solver_error.hpp"

namespace klt {
namespace {

struct Element {
    std::vector<int> location;
    std::vector<double> values;  // upper triangle, 8 load sets, masses; empty when inactive
};

// Random elements within the half band; equations 1 and NEQB + 1 and 2 NEQB + 1 are never
// touched so that their diagonals must be replaced. Freedoms may be restrained (0) or share an
// equation, and some elements are inactive.
std::vector<Element> random_elements(int equations, int band, int block_size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    auto untouched = [&](int e) { return e == 1 || e == block_size + 1 || e == 2 * block_size + 1; };
    std::vector<Element> elements;
    for (int n = 0; n < 6 * equations; ++n) {
        Element el;
        const int nd = int(random() % 6) + 1;
        const int base = int(random() % equations) + 1;
        for (int i = 0; i < nd; ++i) {
            int e = base + int(random() % band);
            if (e > equations || untouched(e) || random() % 7 == 0) e = 0;
            el.location.push_back(e);
        }
        if (random() % 11 == 0) el.location[nd - 1] = el.location[0];  // two freedoms, one equation
        if (random() % 13 != 0) {
            el.values.resize(nd * (nd + 1) / 2 + 9 * nd);
            for (double& v : el.values) v = random() % 4 == 0 ? 0.0 : value(random);
        }
        elements.push_back(std::move(el));
    }
    return elements;
}

struct Dense {
    int n, loads;
    std::vector<double> k, f, m;  // k: n x n upper, f: loads x n, m: n
};

// Starting from the nodal loads and masses, the same sums in the same order as the assembly:
// element by element, freedom i, then its load sets, its mass, and the couplings j.
Dense dense_reference(const std::vector<Element>& elements, std::span<const double> combination,
                      Dense d) {
    const int n = d.n;
    for (const Element& el : elements) {
        if (el.values.empty()) continue;
        const int nd = int(el.location.size());
        const auto stiffness = [&](int i, int j) {
            return i <= j ? el.values[j * (j + 1) / 2 + i] : el.values[i * (i + 1) / 2 + j];
        };
        const double* sets = el.values.data() + nd * (nd + 1) / 2;
        for (int i = 0; i < nd; ++i) {
            const int ei = el.location[i];
            if (ei < 1) continue;
            for (int s = 0; s < 8; ++s)
                for (int c = 0; c < d.loads; ++c)
                    d.f[std::size_t(c) * n + ei - 1] += sets[s * nd + i] * combination[c * 11 + s];
            d.m[ei - 1] += sets[8 * nd + i];
            for (int j = 0; j < nd; ++j)
                if (el.location[j] >= ei) d.k[std::size_t(ei - 1) * n + el.location[j] - 1] += stiffness(i, j);
        }
    }
    return d;
}

struct AssemblyCase {
    int equations, block_size, band, loads;
};

class AssembledBlocks : public testing::TestWithParam<AssemblyCase> {};

TEST_P(AssembledBlocks, EqualTheDenseReferenceExactly) {
    const auto [neq, neqb, band, nlc] = GetParam();
    const int nblock = (neq - 1) / neqb + 1;
    const double shift = 0.75;
    const auto elements = random_elements(neq, band, neqb, unsigned(neq * 7 + nlc));
    std::vector<ElementMatrices> views;
    for (const Element& el : elements)
        views.push_back(el.values.empty() ? ElementMatrices{el.location, {}, {}, {}}
                                          : split_element_values(el.location, el.values));
    std::vector<double> combination(std::size_t(nlc) * combination_slot, 0.0);
    for (int c = 0; c < nlc; ++c)
        for (int s = 0; s < 8; ++s) combination[c * combination_slot + s] = 0.25 * (s + 1) - c;

    // Nodal loads and masses are in the blocks before the elements arrive.
    const BlockShape shape{neqb, band, nlc};
    std::vector<EquationBlock> blocks(nblock, EquationBlock(shape));
    std::vector<double> masses(std::size_t(nblock) * neqb, 0.0), ratios(masses.size(), 0.0);
    Dense want{neq, nlc, std::vector<double>(std::size_t(neq) * neq),
               std::vector<double>(std::size_t(nlc) * neq), std::vector<double>(neq)};
    for (int e = 0; e < neq; e += 3) {
        masses[e] = want.m[e] = 0.5;
        for (int c = 0; c < nlc; ++c)
            blocks[e / neqb].view().load(e % neqb, c) = want.f[std::size_t(c) * neq + e] = 1.0 + c;
    }
    want = dense_reference(elements, combination, want);

    const DiagonalStats stats =
        assemble_blocks(views, combination, shift, neq, blocks, masses, ratios);

    DiagonalStats expected;
    for (int e = 0; e < nblock * neqb; ++e) {
        const ConstBlockView v = std::as_const(blocks[e / neqb]).view();
        const int r = e % neqb;
        if (e >= neq) {  // rows past the last equation stay empty
            EXPECT_EQ(v.pivot(r), 0.0);
            EXPECT_EQ(masses[e], 0.0);
            EXPECT_EQ(ratios[e], 0.0);
            continue;
        }
        double k = want.k[std::size_t(e) * neq + e];
        const double m = want.m[e];
        if (k == 0.0) {
            ++expected.zero_diagonals;
            k = (e / neqb) % 2 == 0 ? 1.0e-20 : 1.0e-10;
        }
        if (m != 0.0) ++expected.mass_order;
        ASSERT_EQ(v.pivot(r), k - shift * m) << "equation " << e + 1;
        ASSERT_EQ(masses[e], m);
        ASSERT_EQ(ratios[e], m / (k - shift * m));
        for (int d = 1; d < band; ++d)
            ASSERT_EQ(v.band(r, d), e + d < neq ? want.k[std::size_t(e) * neq + e + d] : 0.0)
                << "equation " << e + 1 << " column " << d;
        for (int c = 0; c < nlc; ++c) ASSERT_EQ(v.load(r, c), want.f[std::size_t(c) * neq + e]);
    }
    EXPECT_EQ(stats.zero_diagonals, expected.zero_diagonals);
    EXPECT_GE(stats.zero_diagonals, std::min(nblock, 3));  // the untouched first rows
    EXPECT_EQ(stats.mass_order, expected.mass_order);
}

// NBLOCK 1, 3, 4 and 16: assembly cycles of 1, 1, 2 and 3 pairs; short and full last blocks.
INSTANTIATE_TEST_SUITE_P(, AssembledBlocks,
                         testing::Values(AssemblyCase{4, 5, 3, 2}, AssemblyCase{13, 5, 7, 0},
                                         AssemblyCase{20, 5, 8, 1}, AssemblyCase{78, 5, 8, 3},
                                         AssemblyCase{78, 5, 13, 1}));

TEST(DiagonalPass, ReportsExtremesZeroDiagonalsAndMassOrder) {
    EquationBlock block(BlockShape{4, 1, 0});
    BlockView v = block.view();
    v.pivot(0) = 3.0;
    v.pivot(1) = 0.0;
    v.pivot(2) = 3.0;
    v.pivot(3) = 7.0;  // past the last equation: ignored
    std::vector<double> mass{2.0, 0.0, 1.0, 5.0};
    DiagonalStats stats;
    diagonal_pass(v, mass, 11, 13, 0.5, zero_diagonal_replacement(1), stats);
    EXPECT_EQ(stats.zero_diagonals, 1);
    EXPECT_EQ(stats.smallest_stiffness, 1.0e-10);
    EXPECT_EQ(stats.smallest_stiffness_equation, 12);
    EXPECT_EQ(stats.largest_stiffness, 3.0);
    EXPECT_EQ(stats.largest_stiffness_equation, 11);  // the first of a tie
    EXPECT_EQ(stats.mass_order, 2);
    EXPECT_EQ(stats.smallest_mass_equation, 13);
    EXPECT_EQ(stats.largest_mass_equation, 11);
    EXPECT_EQ(v.pivot(0), 2.0);
    EXPECT_EQ(mass[0], 1.0);
    EXPECT_EQ(v.pivot(3), 7.0);
    EXPECT_EQ(mass[3], 5.0);
}

TEST(BandAssembly, PairsListTheirElementsOnceInFileOrder) {
    const int a[] = {0, 12, 3, 4};  // pairs 1 and 0
    const int b[] = {9, 0};         // pair 1
    const int c[] = {5, 25};        // pairs 0 and 3 (not 2)
    const std::span<const int> locations[] = {a, b, c, {}};
    const ElementSource elements{.count = 4, .location = [&](std::size_t n) { return locations[n]; }, .matrices = {}};
    const PairElements pairs(elements, 4, 8);
    const auto list = [&](int p) { return std::vector<std::size_t>(pairs.of_pair(p).begin(), pairs.of_pair(p).end()); };
    EXPECT_EQ(list(0), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(list(1), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(list(2).empty());
    EXPECT_EQ(list(3), (std::vector<std::size_t>{2}));
}

TEST(BandAssembly, ElementWiderThanTheBandIsError41) {
    EquationBlock block(BlockShape{4, 2, 0});
    std::vector<double> mass(4, 0.0);
    const int lm[] = {1, 3};
    const double values[3 + 18] = {1.0, 0.5, 1.0};
    try {
        assemble_element(split_element_values(lm, values), {}, {block.view(), {}, mass, 0});
        ADD_FAILURE() << "no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 41);
    }
}

}  // namespace
}  // namespace klt
