// Generalised Jacobi eigensolver for the projected pencil of the subspace iteration.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace klt {

enum JacobiError : int { jacobi_singular_pencil = 60 };

inline constexpr int jacobi_max_sweeps = 20;

// A symmetric n×n matrix kept as its upper triangle by diagonals: the main diagonal, then each
// super-diagonal in turn, ending with the corner (0, n-1). Indices are 0-based.
constexpr std::size_t packed_length(int n) { return std::size_t(n) * std::size_t(n + 1) / 2; }

// Position of entry (i, j), i <= j.
constexpr std::size_t packed_index(int n, int i, int j)
{
    const std::size_t k = std::size_t(j - i);
    return k * std::size_t(n) - k * (k - 1) / 2 + std::size_t(i);
}

struct JacobiPair {
    int i = 0;
    int j = 0;
    friend bool operator==(const JacobiPair&, const JacobiPair&) = default;
};

// Pairs of one sweep: farthest super-diagonal first, each from its last pair to its first.
std::vector<JacobiPair> jacobi_pair_order(int n);

// 1 / (sqrt(max|d|)·sqrt(min|d|)) over the non-zero values d of the diagonal (first n values).
double scale_projected_matrices(std::span<const double> matrix, int n);

// Called at the start of every sweep with both packed matrices (scaled), for the screen dump.
using JacobiSweepObserver =
    std::function<void(int sweep, std::span<const double> k, std::span<const double> m)>;

// Solves M*·q = mu·K*·q for all n eigenpairs by rotations that make both packed matrices diagonal.
// k and m hold packed_length(n) values and are overwritten; on return k[0..n) holds mu in the
// order of the columns of q (n×n, column by column, not normalised). Returns the sweeps made.
// Error 60 on a zero diagonal value, on a non-finite scale or eigenvalue.
int jacobi_generalized(std::span<double> k, std::span<double> m, std::span<double> q, int n,
                       const JacobiSweepObserver& show_sweep = {});

}  // namespace klt
