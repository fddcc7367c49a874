// Block factorisation and back-substitution against dense references.
#include "solver/block_factor.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "job/solver_error.hpp"
#include "solver/band_solve.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {
namespace {

// A symmetric band system: upper half band by rows (row e, offset d) and loads by case.
struct BandSystem {
    int equations, band, loads;
    std::vector<double> upper;  // e * band + d
    std::vector<double> rhs;    // c * equations + e

    // Gives the coupling of equations e and e + d, both from 0, with d = 0 the diagonal. Nothing
    // is checked: d must stay below band. With band 3, at(2, 1) is upper[7], the coupling of
    // equations 2 and 3.
    double& at(int e, int d) { return upper[std::size_t(e) * band + d]; }
};

// Diagonally dominant, so positive definite; some couplings are zero and some rows end early,
// so that zero factors and short row extents occur.
BandSystem random_spd(int equations, int band, int loads, unsigned seed) {
    BandSystem s{equations, band, loads, std::vector<double>(std::size_t(equations) * band, 0.0),
                 std::vector<double>(std::size_t(loads) * equations)};
    // The seed comes from the caller, so a failing case can be run again with the same numbers.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int e = 0; e < equations; ++e) {
        // About one row in four gets a shorter reach; a reach of 1 leaves only the diagonal.
        const int reach = (random() % 4 == 0) ? int(random() % band) + 1 : band;
        for (int d = 1; d < reach && e + d < equations; ++d)
            if (random() % 5 != 0) s.at(e, d) = value(random);
    }
    // The diagonals need a second pass because a row's couplings lie partly in its own row and
    // partly in the rows above it, at(e - d, d). All of them must be known before they are summed.
    for (int e = 0; e < equations; ++e) {
        double sum = 0.0;
        for (int d = 1; d < band; ++d) {
            if (e + d < equations) sum += std::abs(s.at(e, d));
            if (e - d >= 0) sum += std::abs(s.at(e - d, d));
        }
        // At least 0.5 more than the sum of the magnitudes keeps the dominance strict, so no pivot
        // of the elimination can reach zero or turn negative.
        s.at(e, 0) = sum + 0.5 + std::abs(value(random));
    }
    for (double& f : s.rhs) f = value(random);
    return s;
}

// Equation e goes to row e % block_size of block e / block_size. 47 equations in blocks of 6 give
// 46 / 6 + 1 = 8 blocks, the last with 5 rows in use. Row extents are not set here.
std::vector<EquationBlock> to_blocks(const BandSystem& s, int block_size) {
    const BlockShape shape{block_size, s.band, s.loads};
    std::vector<EquationBlock> blocks((s.equations - 1) / block_size + 1, EquationBlock(shape));
    for (int e = 0; e < s.equations; ++e) {
        BlockView v = blocks[e / block_size].view();
        for (int d = 0; d < s.band; ++d) v.band(e % block_size, d) = s.upper[std::size_t(e) * s.band + d];
        for (int c = 0; c < s.loads; ++c) v.load(e % block_size, c) = s.rhs[std::size_t(c) * s.equations + e];
    }
    return blocks;
}

// Dense Gaussian elimination with partial pivoting in long double.
std::vector<long double> dense_solve(const BandSystem& s, int c) {
    // Shares no elimination code with the blocks, so an error common to them and reference_factor
    // would still show. x starts as the loads and is turned into the solution in place.
    const int n = s.equations;
    std::vector<long double> a(std::size_t(n) * n, 0.0L), x(n);
    for (int e = 0; e < n; ++e)
        for (int d = 0; d < s.band && e + d < n; ++d)
            a[std::size_t(e) * n + e + d] = a[std::size_t(e + d) * n + e] = s.upper[std::size_t(e) * s.band + d];
    for (int e = 0; e < n; ++e) x[e] = s.rhs[std::size_t(c) * n + e];
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[std::size_t(i) * n + k]) > std::abs(a[std::size_t(p) * n + k])) p = i;
        // Whole rows are swapped together with their loads; when p equals k the swap changes
        // nothing.
        for (int j = 0; j < n; ++j) std::swap(a[std::size_t(k) * n + j], a[std::size_t(p) * n + j]);
        std::swap(x[k], x[p]);
        for (int i = k + 1; i < n; ++i) {
            const long double f = a[std::size_t(i) * n + k] / a[std::size_t(k) * n + k];
            for (int j = k; j < n; ++j) a[std::size_t(i) * n + j] -= f * a[std::size_t(k) * n + j];
            x[i] -= f * x[k];
        }
    }
    // Runs backwards because row k needs the unknowns behind it, which by then are final.
    for (int k = n - 1; k >= 0; --k) {
        long double sum = x[k];
        for (int j = k + 1; j < n; ++j) sum -= a[std::size_t(k) * n + j] * x[j];
        x[k] = sum / a[std::size_t(k) * n + k];
    }
    return x;
}

// The elimination written out row after row over the whole band, exactly as the blocks must
// perform it: scale the row by 1/p, then update every later row it reaches, skipping zero factors.
void reference_factor(BandSystem& s) {
    // Leaves the pivot on the diagonal, the scaled couplings beside it and reduced loads in rhs.
    // For [[4, 2], [2, 3]] with loads 8 and 7, row 0 becomes 4, 0.5 with load 2. The factor 4 *
    // 0.5 = 2 turns row 1 into pivot 3 - 2 * 0.5 = 2 and load 7 - 2 * 2 = 3, which its own scaling
    // makes 1.5.
    const int n = s.equations, b = s.band;
    for (int k = 0; k < n; ++k) {
        const double p = s.at(k, 0);
        // Multiplying by the rounded inverse can differ in the last bit from dividing by p, and
        // the tests compare exactly, so this form must stay.
        const double inverse = 1.0 / p;
        for (int d = 1; d < b; ++d) s.at(k, d) *= inverse;
        for (int c = 0; c < s.loads; ++c) s.rhs[std::size_t(c) * n + k] *= inverse;
        // The extent ends just behind the last nonzero coupling; -0.0 compares equal to 0.0 and is
        // trimmed too. Updating with such zeros could still alter bits, since -0.0 minus -0.0
        // gives +0.0.
        int extent = b;
        while (extent > 1 && s.at(k, extent - 1) == 0.0) --extent;
        for (int j = k + 1; j < n && j - k < b; ++j) {
            const double u = s.at(k, j - k);
            if (u == 0.0) continue;
            // Row k is already scaled, so p * u brings back the unscaled coupling, up to rounding.
            const double f = p * u;
            // Offset t of row j is column j + t, which row k holds at offset j - k + t.
            for (int t = 0; j - k + t < extent; ++t) s.at(j, t) -= f * s.at(k, j - k + t);
            for (int c = 0; c < s.loads; ++c)
                s.rhs[std::size_t(c) * n + j] -= f * s.rhs[std::size_t(c) * n + k];
        }
    }
}

struct FactorCase {
    int block_size, band, loads;
};

class RandomBandSystem : public testing::TestWithParam<FactorCase> {};

// 47 equations: the last block is short for every block size below.
TEST_P(RandomBandSystem, MatchesDenseReferences) {
    const auto [neqb, band, loads] = GetParam();
    const int neq = 47;
    BandSystem system = random_spd(neq, band, loads, unsigned(neqb * 100 + band * 10 + loads));
    // The blocks are factored in place, while system stays as generated for the two references.
    auto blocks = to_blocks(system, neqb);

    MemoryPageFile file;
    PagedStoreWriter writer(file);
    const FactorSummary summary = factor_blocks(blocks, neq, writer);
    // The system is positive definite, so no negative pivot may be logged.
    EXPECT_EQ(summary.pivots.count, 0);
    ASSERT_EQ(summary.directory.size(), blocks.size());

    // Same sums in the same order as the plain elimination: equal to the bit.
    BandSystem expected = system;
    reference_factor(expected);
    for (int e = 0; e < neq; ++e) {
        ConstBlockView v = std::as_const(blocks[e / neqb]).view();
        for (int d = 0; d < band; ++d)
            ASSERT_EQ(v.band(e % neqb, d), expected.at(e, d)) << "equation " << e << " column " << d;
        for (int c = 0; c < loads; ++c)
            ASSERT_EQ(v.load(e % neqb, c), expected.rhs[std::size_t(c) * neq + e]);
    }

    PagedStoreReader reader(file);
    // Only the factored bands come back from the store; the reduced loads are taken from the
    // blocks in memory.
    const auto solution =
        solve_blocks(reader, summary.directory, blocks[0].shape(), reduced_load_records(blocks));
    ASSERT_EQ(solution.size(), blocks.size() * loads * neqb);
    // From the blocks still in memory: the same to the bit.
    const auto from_memory = solve_blocks(blocks, reduced_load_records(blocks));
    ASSERT_EQ(from_memory.size(), solution.size());
    // Comparing bit patterns also tells 0.0 from -0.0, which ASSERT_EQ on doubles would accept as
    // equal.
    for (std::size_t i = 0; i < solution.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(from_memory[i]), std::bit_cast<std::uint64_t>(solution[i])) << i;
    for (int c = 0; c < loads; ++c) {
        const auto x = dense_solve(system, c);
        // The error is measured against the largest component of the solution, so a component near
        // zero need not be accurate relative to its own size.
        long double norm = 0.0L;
        for (long double v : x) norm = std::max(norm, std::abs(v));
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (int r = 0; r < neqb; ++r) {
                const int e = int(b) * neqb + r;
                // The solution is ordered by block, then case, then row, with full blocks
                // throughout. For block size 6 and 3 cases, equation 20 of case 1, both from 0, is
                // block 3, row 2, at (3 * 3 + 1) * 6 + 2 = 62.
                const double got = solution[(b * loads + c) * neqb + r];
                if (e >= neq) {
                    EXPECT_EQ(got, 0.0) << "row past the last equation";
                    continue;
                }
                EXPECT_LE(std::abs(got - x[e]) / norm, 1e-10L) << "case " << c << " equation " << e;
            }
    }
}

// The band reaches 1 to 5 following blocks; no, one and three load cases.
INSTANTIATE_TEST_SUITE_P(, RandomBandSystem,
                         testing::Values(FactorCase{6, 4, 1}, FactorCase{6, 1, 3}, FactorCase{6, 12, 0},
                                         FactorCase{6, 12, 3}, FactorCase{5, 15, 1}, FactorCase{6, 24, 3},
                                         FactorCase{6, 30, 1}, FactorCase{4, 19, 0}, FactorCase{47, 9, 3}));

// Larger systems than above, bit for bit through memcmp so that -0.0 counts: bands wider than a
// block and than a vector tile, rows with no coupling at all, -0.0 couplings, many load columns.
TEST(FactorBlocks, EveryValueHasTheBitsOfThePlainElimination) {
    constexpr FactorCase cases[] = {{13, 60, 5}, {47, 200, 10}, {7, 33, 0}, {29, 17, 2}, {5, 64, 1}};
    for (const FactorCase& c : cases) {
        // Three band widths and more leave many rows with their full reach. Block size 47 and band
        // 200 give 649 equations in 14 blocks, the last with 38 rows.
        const int neq = 3 * c.band + c.block_size + 2;
        BandSystem system = random_spd(neq, c.band, c.loads, unsigned(c.block_size + c.band));
        std::mt19937 random(unsigned(c.band));
        // Only couplings are removed or change the sign of a zero; the diagonals stay, so the
        // system remains positive definite.
        for (int e = 0; e < neq; ++e) {
            const bool uncoupled = random() % 7 == 0;
            for (int d = 1; d < c.band; ++d)
                if (uncoupled)
                    system.at(e, d) = 0.0;
                else if (system.at(e, d) == 0.0 && random() % 2 == 0)
                    system.at(e, d) = -0.0;
        }
        auto blocks = to_blocks(system, c.block_size);
        MemoryPageFile file;
        PagedStoreWriter writer(file);
        factor_blocks(blocks, neq, writer);

        BandSystem expected = system;
        reference_factor(expected);
        for (int e = 0; e < neq; ++e) {
            ConstBlockView v = std::as_const(blocks[e / c.block_size]).view();
            const double* row = v.row(e % c.block_size);
            // The load columns follow the band directly in each row, so the band is compared in
            // one piece and load l is found at row + band + l.
            EXPECT_EQ(std::memcmp(row, &expected.at(e, 0), sizeof(double) * c.band), 0)
                << "block size " << c.block_size << " band " << c.band << " equation " << e;
            for (int l = 0; l < c.loads; ++l)
                EXPECT_EQ(std::memcmp(row + c.band + l, &expected.rhs[std::size_t(l) * neq + e], sizeof(double)), 0)
                    << "block size " << c.block_size << " band " << c.band << " equation " << e << " case " << l;
        }
    }
}

// A diagonal system with the given diagonal.
std::vector<EquationBlock> diagonal_blocks(const std::vector<double>& diagonal, int block_size) {
    // With band 1 the equations are independent, and unit loads make each solution value 1 / d.
    BandSystem s{int(diagonal.size()), 1, 1, diagonal, std::vector<double>(diagonal.size(), 1.0)};
    return to_blocks(s, block_size);
}

TEST(PivotLog, CountsEveryNegativePivotAndKeepsTheFirst256) {
    struct Case {
        int negatives;
        std::size_t listed;
    };
    for (const Case c : {Case{1, 1}, Case{300, 256}}) {
        std::vector<double> diagonal(400, 2.0);
        // Index 6 is equation 7. The 300 negatives end at index 305, inside the 400 equations, and
        // spread over many blocks of 9, so count and list must carry on from block to block.
        for (int i = 0; i < c.negatives; ++i) diagonal[6 + i] = -2.0;  // from equation 7 on
        auto blocks = diagonal_blocks(diagonal, 9);
        MemoryPageFile file;
        PagedStoreWriter writer(file);
        const FactorSummary summary = factor_blocks(blocks, 400, writer);
        EXPECT_EQ(summary.pivots.count, c.negatives);
        // The size is checked first because the loop below indexes the list up to c.listed.
        ASSERT_EQ(summary.pivots.first_equations.size(), c.listed);
        for (std::size_t i = 0; i < c.listed; ++i) EXPECT_EQ(summary.pivots.first_equations[i], int(7 + i));

        // The run goes on: x = 1 / d on every equation.
        PagedStoreReader reader(file);
        const auto x = solve_blocks(reader, summary.directory, blocks[0].shape(), reduced_load_records(blocks));
        EXPECT_EQ(x[6], -0.5);
        EXPECT_EQ(x[5], 0.5);
    }
}

// Gives 0 when the factorisation succeeds. The blocks are left changed, so each call needs a fresh
// set.
int factor_error(std::vector<EquationBlock>& blocks, int equations) {
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    try {
        factor_blocks(blocks, equations, writer);
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

TEST(SolveBlocks, FromMemoryTakesZerosAsTheStoreGivesThemBack) {
    // Factored bands holding -0.0, which the store gives back as +0.0, and loads holding -0.0.
    std::vector<EquationBlock> blocks(2, EquationBlock(BlockShape{2, 2, 1}));
    for (EquationBlock& block : blocks) {
        BlockView v = block.view();
        for (int r = 0; r < 2; ++r) {
            v.pivot(r) = 1.0;
            v.band(r, 1) = -0.0;
            // No factorisation runs here, so the extents are set by hand; 2 makes the -0.0
            // coupling part of the row.
            v.extent(r) = 2;
        }
    }
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    BlockDirectory directory;
    for (const EquationBlock& block : blocks) directory.push_back(write_factored_block(writer, block.view()));
    // The blocks are written one at a time without factor_blocks, so the test flushes the writer
    // itself before reading.
    writer.flush();
    // The sign of a zero coupling can reach the result. In the last block, -0.0 minus (-0.0 * 2)
    // gives +0.0, but with the coupling read back as +0.0 it gives -0.0.
    const std::vector<double> loads{-0.0, 1.0, -0.0, 2.0};
    PagedStoreReader reader(file);
    const auto stored = solve_blocks(reader, directory, blocks[0].shape(), loads);
    const auto from_memory = solve_blocks(blocks, loads);
    ASSERT_EQ(from_memory.size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(from_memory[i]), std::bit_cast<std::uint64_t>(stored[i])) << i;
}

TEST(FactorBlock, ZeroOrNonFinitePivotIsError50) {
    // [[1, 1], [1, 1]]: the elimination cancels the second diagonal exactly, in the next block.
    BandSystem singular{2, 2, 0, {1.0, 1.0, 1.0, 0.0}, {}};
    auto blocks = to_blocks(singular, 1);
    EXPECT_EQ(factor_error(blocks, 2), 50);

    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        // The bad pivot is the second row of the first block, behind a good one, so the check must
        // cover more than the first row.
        auto d = diagonal_blocks({1.0, bad, 1.0}, 2);
        EXPECT_EQ(factor_error(d, 3), 50) << bad;
    }
}

TEST(FactorBlock, RowsPastTheLastEquationStayUntouched) {
    auto blocks = diagonal_blocks({4.0, 2.0, 0.0}, 3);  // the third row is past equation 2
    PivotLog pivots;
    // The count of 2 equations excludes the third row although the block has it. Its zero pivot
    // would raise error 50 if it were factored.
    factor_block(blocks[0].view(), 1, 2, pivots);
    const ConstBlockView v = std::as_const(blocks[0]).view();
    EXPECT_EQ(v.extent(0), 1);
    EXPECT_EQ(v.extent(2), 0);
    // The load 1 is scaled by 1 / 4, while the load of the row past the end keeps its 1.
    EXPECT_EQ(v.load(0, 0), 0.25);
    EXPECT_EQ(v.load(2, 0), 1.0);
    EXPECT_EQ(pivots.count, 0);
}

}  // namespace
}  // namespace klt
