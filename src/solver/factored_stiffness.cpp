// The factored stiffness K = Uᵀ·D·U of every equation block, held in memory for the iteration.
#include "solver/factored_stiffness.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>

#include "solver/eigen_start.hpp"
#include "solver/jacobi.hpp"
#include "solver/row_updates.hpp"

namespace klt {

// Holds the factored blocks and answers solves and projections from them, treating the blocks as
// one run of rows in which global row g is row g % rows of block g / rows. A solve copies the
// vectors to row-major order, sweeps down with Uᵀ, divides by the pivots, sweeps up with U and
// copies back. The projections form small packed matrices from the same factors without the
// original stiffness. access() wraps these methods as callbacks, and certified_access() adds the
// counts, shifted solves and bounds that need the elements.
FactoredStiffness::FactoredStiffness(PagedStoreReader& store, int block_size, int max_bandwidth,
                                     int block_count, int equation_count)
    : shape_{block_size, max_bandwidth, 0}, equation_count_(equation_count)
{
    blocks_.reserve(std::size_t(block_count));
    for (int b = 0; b < block_count; ++b) {
        blocks_.emplace_back(shape_);
        read_factored_block(store, blocks_.back().view());
    }
}

FactoredStiffness::FactoredStiffness(std::vector<EquationBlock> blocks, BlockShape shape, int equation_count)
    : shape_(shape), equation_count_(equation_count), blocks_(std::move(blocks))
{
}

// Works on a copy and writes x only at the end. A row with a zero pivot is passed over throughout:
// it updates no other row, is not divided and takes nothing in the upward sweep.
void FactoredStiffness::solve(VectorBlock& x) const
{
    const int nq = x.columns();
    const int neq = equation_count_;
    const int rows = shape_.rows;
    assert(x.rows() == neq);
    // Counts whole blocks, so it can exceed the equation count: 10 equations in blocks of 4 give
    // 12 rows. The surplus rows start at zero and are not copied back.
    const std::size_t padded = blocks_.size() * std::size_t(rows);
    const std::size_t width = std::size_t(nq);

    // Row-major copy: row g holds the nq vectors' values of equation g.
    std::vector<double> w(padded * width, 0.0);
    for (int j = 0; j < nq; ++j) {
        const double* column = x.column(j).data();
        for (int g = 0; g < neq; ++g) w[std::size_t(g) * width + j] = column[g];
    }

    // Uᵀ·z = y, row by row: each row takes the rows above it that reach it, nearest last, the
    // order in which pushing every finished row down would reach it. z / D once all are done,
    // since the rows below take z itself.
    const int band = shape_.band;
    std::vector<RowUpdate> updates(static_cast<std::size_t>(band));  // a row takes at most band - 1 updates
    std::size_t n = 0;
    // Looked up once per row, so that the sweeps can cross block boundaries without dividing g
    // again.
    std::vector<const double*> factor_rows(padded);
    std::vector<int> extents(padded);
    for (std::size_t g = 0; g < padded; ++g) {
        const ConstBlockView block = blocks_[g / rows].view();
        factor_rows[g] = block.row(int(g % rows));
        extents[g] = block.extent(int(g % rows));
    }
    auto factor_row = [&](std::size_t g) { return factor_rows[g]; };
    auto extent = [&](std::size_t g) { return extents[g]; };
    // A panel of rows takes the rows above it together, each row of those once for all of the
    // panel; then the panel's own rows one after the other.
    std::vector<PanelSource> sources(static_cast<std::size_t>(band));
    for (std::size_t g0 = 0; g0 < padded; g0 += panel_rows) {
        const int height = int(std::min<std::size_t>(panel_rows, padded - g0));
        std::size_t count = 0;
        // Row k reaches at most band - 1 rows down. With a band of 5 and a panel starting at row
        // 8, the first source is row 4; it can reach row 8 but not row 9.
        for (std::size_t k = g0 >= std::size_t(band) ? g0 - band + 1 : 0; k < g0; ++k) {
            const double* factors = factor_row(k);
            if (factors[0] == 0.0) continue;
            PanelSource& p = sources[count];
            // The slots are reused from panel to panel, so the mask has to start empty; factors
            // not marked in it may be left from an earlier source.
            p.rows = 0;
            for (int r = 0; r < height; ++r) {
                // The distance from row k down to the panel's row r is also the band column of the
                // factor that couples them.
                const std::size_t t = g0 + r - k;
                if (t >= std::size_t(extent(k)) || factors[t] == 0.0) continue;
                p.rows |= 1u << r;
                p.factors[r] = factors[t];
            }
            // The count has not moved, so the next row overwrites this slot.
            if (p.rows == 0) continue;
            p.values = w.data() + k * width;
            p.count = nq;
            ++count;
        }
        double* dest[panel_rows]{};
        for (int r = 0; r < height; ++r) dest[r] = w.data() + (g0 + r) * width;
        // Every source lies above the panel and was finished by an earlier pass, so the order
        // inside the panel does not matter yet.
        subtract_panel(std::span(sources).first(count), dest, height, 0, nq);
        for (std::size_t g = g0; g < g0 + height; ++g) {
            n = 0;
            // Couplings inside the panel have to wait until here: row k is final only once its own
            // updates from the panel are subtracted, which ascending g ensures.
            for (std::size_t k = g0; k < g; ++k) {
                const double* factors = factor_row(k);
                const std::size_t t = g - k;
                if (factors[0] == 0.0 || t >= std::size_t(extent(k)) || factors[t] == 0.0) continue;
                updates[n++] = {factors[t], w.data() + k * width, nq};
            }
            subtract_rows(std::span(updates).first(n), w.data() + g * width, nq);
        }
    }
    for (std::size_t g = 0; g < padded; ++g) {
        const double pivot = factor_row(g)[0];
        if (pivot == 0.0) continue;
        const double inverse = 1.0 / pivot;
        double* row = w.data() + g * width;
        for (int j = 0; j < nq; ++j) row[j] *= inverse;
    }

    // U·x = z from the last equation up.
    for (std::size_t g = padded; g-- > 0;) {
        const double* factors = factor_row(g);
        if (factors[0] == 0.0) continue;
        n = 0;
        // Starts at 1 because U has an implied unit diagonal; column 0 holds the pivot. Rows g + t
        // are already solved, as the sweep runs upward.
        for (int t = 1; t < extent(g); ++t)
            if (factors[t] != 0.0) updates[n++] = {factors[t], w.data() + (g + t) * width, nq};
        subtract_rows(std::span(updates).first(n), w.data() + g * width, nq);
    }

    for (int j = 0; j < nq; ++j) {
        double* column = x.column(j).data();
        for (int g = 0; g < neq; ++g) column[g] = w[std::size_t(g) * width + j];
    }
}

void FactoredStiffness::project_with_factors(const VectorBlock& x, std::span<double> k_star) const
{
    const int nq = x.columns();
    const int neq = equation_count_;
    const int rows = shape_.rows;
    // Z = U·X, row g: x_g + sum of U(g, g + t)·x_(g + t); then D^1/2 on both sides.
    VectorBlock z(neq, nq), dz(neq, nq);
    for (int g = 0; g < neq; ++g) {
        const ConstBlockView block = blocks_[std::size_t(g / rows)].view();
        const double* factors = block.row(g % rows);
        const int extent = block.extent(g % rows);
        for (int j = 0; j < nq; ++j) {
            const double* column = x.column(j).data();
            // The unit diagonal of U contributes x_g itself.
            double s = column[g];
            for (int t = 1; t < extent && g + t < neq; ++t) s += factors[t] * column[g + t];
            z(g, j) = s;
            // The whole pivot goes on one side, giving Zᵀ·(D·Z), so a negative pivot needs no
            // square root.
            dz(g, j) = factors[0] * s;
        }
    }
    // The product is added to k_star, so old contents would remain in the result.
    std::fill(k_star.begin(), k_star.end(), 0.0);
    accumulate_packed_product(k_star, z.values(), dz.values(), neq, nq);
}

void FactoredStiffness::project_unit_vectors(std::span<const int> equations, std::span<double> k_star) const
{
    std::fill(k_star.begin(), k_star.end(), 0.0);
    std::vector<double> columns(shape_.band_size());
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const int first = int(b) * shape_.rows;
        // Only blocks whose rows reach a base equation contribute.
        const bool reached = std::any_of(equations.begin(), equations.end(), [&](int g) {
            // Equations are 1-based and first is 0-based. With 4 rows and a band of 3, block 1 has
            // first = 4, holds equations 5 to 8 and reaches up to 10.
            return g > first && g <= first + shape_.rows + shape_.band - 1;
        });
        if (!reached) continue;
        // One buffer serves all blocks, and the band passed on below views it, so it must be
        // refilled before each call.
        copy_to_columns(blocks_[b].view(), columns);
        accumulate_start_stiffness(k_star, FactoredBand{columns, shape_.rows, shape_.band, first}, equations);
    }
}

std::int64_t FactoredStiffness::negative_pivots() const
{
    std::int64_t count = 0;
    // The comparison is strict, so zero pivots are not counted.
    for (const EquationBlock& block : blocks_)
        for (int r = 0; r < shape_.rows; ++r) count += block.view().pivot(r) < 0.0;
    return count;
}

std::vector<double> FactoredStiffness::pivots() const
{
    std::vector<double> d;
    d.reserve(std::size_t(equation_count_));
    // Stops at the equation count, which leaves out the surplus rows of the last block.
    for (const EquationBlock& block : blocks_)
        for (int r = 0; r < shape_.rows && int(d.size()) < equation_count_; ++r) d.push_back(block.view().pivot(r));
    return d;
}

// The callbacks capture this object by address, so it must outlive the result and not be moved.
// The pivot count is taken now, not on demand. Counts and shifted solves are left empty, and the
// infinite eigenvalue bound means that none is known.
StiffnessAccess FactoredStiffness::access() const
{
    return StiffnessAccess{
        .solve = [this](VectorBlock& x) { solve(x); },
        .project_unit_vectors = [this](std::span<const int> equations,
                                       std::span<double> k_star) { project_unit_vectors(equations, k_star); },
        .project_with_factors = [this](const VectorBlock& x,
                                       std::span<double> k_star) { project_with_factors(x, k_star); },
        .count_below = {},
        .shifted_solver = {},
        .absolute_row_sums = {},
        .negative_pivots = negative_pivots(),
        .cancellation = 0,
        .largest_eigenvalue = std::numeric_limits<double>::infinity(),
    };
}

namespace {

// The largest ratio of a row sum of |K| to its pivot, over the equations with a pivot.
double worst_cancellation(std::span<const double> pivots, std::span<const double> row_sums)
{
    double worst = 0.0;
    // Pivots count by size, whatever their sign: a row sum of 1e6 over a pivot of -2 gives 5e5.
    for (std::size_t i = 0; i < pivots.size() && i < row_sums.size(); ++i)
        if (pivots[i] != 0.0) worst = std::max(worst, row_sums[i] / std::abs(pivots[i]));
    return std::isfinite(worst) ? worst : 0.0;
}

}  // namespace

StiffnessAccess certified_access(const FactoredStiffness& stiffness, const ShiftedBandModel& shifted,
                                 std::span<const double> mass)
{
    const int neq = shifted.equation_count;
    StiffnessAccess access = stiffness.access();
    access.count_below = [&shifted](double sigma) { return count_negative_pivots(shifted, sigma); };
    access.shifted_solver = [&shifted, neq](double sigma) -> std::function<void(VectorBlock&)> {
        std::optional<std::vector<EquationBlock>> blocks = factor_shifted_blocks(shifted, sigma);
        // An empty function tells the caller that this shift gave no factors, so it has to be
        // tested before it is called.
        if (!blocks) return {};
        // The returned solver owns its factors through the shared pointer, so it stays usable
        // after this call, and copying the function does not copy the blocks.
        const auto factors = std::make_shared<const FactoredStiffness>(std::move(*blocks), shifted.shape, neq);
        return [factors](VectorBlock& x) { factors->solve(x); };
    };
    access.absolute_row_sums = absolute_row_sums(shifted.elements, neq);
    // Reads the row sums stored just above, so that assignment must come first. The larger of the
    // two measures is kept.
    access.cancellation = std::max(worst_cancellation(stiffness.pivots(), access.absolute_row_sums),
                                   stiff_element_ratio(shifted.elements, neq));
    access.largest_eigenvalue = largest_eigenvalue_bound(shifted.elements, mass);
    return access;
}

}  // namespace klt
