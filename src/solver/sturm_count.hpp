// Eigenvalues of K·x = lambda·M·x below a shift, counted as the negative pivots of K - sigma·M.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "solver/band_assembly.hpp"
#include "solver/equation_block.hpp"

namespace klt {

// What the assembly of K - sigma·M takes: the elements and layout SOLVE assembled K from, its
// shift, and the mass diagonal it stored.
struct ShiftedBandModel {
    ElementSource elements;
    std::span<const double> masses;  // NEQB per block, rows past the last equation 0
    BlockShape shape;                // NEQB rows, half band; no load columns
    int block_count = 0;
    int equation_count = 0;
    double shift = 0;                // the harmonic shift SOLVE subtracted
};

// Negative pivots of the band factorisation of (K - shift·M) - sigma·M, K assembled as SOLVE
// assembles it (zero diagonals replaced alike): by Sylvester's law of inertia the number of
// eigenvalues below sigma. Empty when a pivot is exactly zero (sigma on an eigenvalue). Blocks are
// assembled a pair at a time just before the first block that reaches them is factorised, and
// dropped once factorised, so only the blocks one band reaches are held.
std::optional<std::int64_t> count_negative_pivots(const ShiftedBandModel& model, double sigma);

// The same factorisation with every block kept, for solves with K - sigma·M; empty on a zero pivot.
std::optional<std::vector<EquationBlock>> factor_shifted_blocks(const ShiftedBandModel& model, double sigma);

// The row sums of |K|, summed element by element from the magnitudes of their stiffness, so no
// less than those of the assembled K: the scale of the round-off of products with K.
std::vector<double> absolute_row_sums(const ElementSource& elements, int equation_count);

// How far one element outweighs the rest of the stiffness at a freedom it couples to others: the
// largest sum of |K| of a row over what the other elements give it. A mode that moves such an
// element rigidly keeps only that rest, which assembly rounds at the scale of the whole row.
double stiff_element_ratio(const ElementSource& elements, int equation_count);

// A bound no eigenvalue of K·x = lambda·M·x exceeds, for a diagonal M without negative values:
// Gershgorin's on M^-1/2·K·M^-1/2 over the equations with mass (freedoms without mass only lower
// the eigenvalues they are condensed into). Infinite when a mass is negative or none is given.
double largest_eigenvalue_bound(const ElementSource& elements, std::span<const double> mass);

}  // namespace klt
