// Kernels of the block factorisation K = U^T D U and of the back-substitution.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "solver/equation_block.hpp"

namespace klt {

inline constexpr int pivot_list_limit = 256;

// Non-positive pivots: all are counted, the first 256 equations are kept.
struct PivotLog {
    std::int64_t count = 0;
    std::vector<int> first_equations;

    void note(int equation);
};

// Factorises the block in place. Earlier blocks must already have been applied through
// reduce_following. Row r is equation first_equation + r; rows past last_equation (the tail of
// the last block) are left alone with extent 0. Each entry receives its updates in ascending
// order of the eliminated row. Raises 50 on a zero or non-finite pivot.
void factor_block(BlockView a, int first_equation, int last_equation, PivotLog& pivots);

// The same, but a zero pivot is a fact rather than an error: the block stops there (its pivot
// noted) and the call returns false. A count of negative pivots uses it to move its shift.
bool factor_block_to_zero_pivot(BlockView a, int first_equation, int last_equation, PivotLog& pivots);

// Applies the factored block to the block `distance` blocks further on (1 = the next one):
// B(j, t) -= D(k) U(k, j) U(k, j + t) for every row k that reaches row j, loads alike.
void reduce_following(ConstBlockView factored, BlockView next, int distance);

// window holds load_cases columns of (NB + 1) * NEQB values each (the column length is
// window.size() / load_cases): on entry values 0..NEQB-1 of each column hold the block's reduced
// loads y and the values behind them the solution of the following equations; on return the
// first NEQB values hold x = y - U x for the block's rows. Rows with a zero pivot are skipped.
void back_substitute(ConstBlockView factored, std::span<double> window, int load_cases);

}  // namespace klt
