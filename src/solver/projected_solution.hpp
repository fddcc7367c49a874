// The eigenpairs of the projected pencil to working precision.
#pragma once
#include <span>

namespace klt {

// Refines the Jacobi solution (q: n×n by columns, mu) of M*·q = mu·K*·q, with K* and M* packed by
// diagonals as they were projected, to the precision of the pencil itself: the rotations stop at a
// coupling of 1e-7, which leaves values of close pairs and vectors of widely spread values too
// rough for a proof (a stiff vector's soft content grows with the spread at the next solve). Each
// refined column keeps the K*-norm of the column it refines. False when K* is not positive
// definite in the basis to working precision: the vectors have lost their independence, and q and
// mu are left as they were.
bool refine_projected_solution(std::span<const double> k_star, std::span<const double> m_star, int n,
                               std::span<double> q, std::span<double> mu);

}  // namespace klt
