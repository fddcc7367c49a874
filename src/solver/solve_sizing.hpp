// Error codes of the equation solution, the harmonic shift and the sizing of the equation blocks.
#pragma once
#include "common/control_file.hpp"
#include "platform/record_file.hpp"

namespace klt {

enum SolveError : int {
    solve_sizing = 41,      // blocks do not fit the limits, or a work array cannot be had
    solve_zero_pivot = 50,  // the elimination met a zero (or non-finite) pivot
};

inline constexpr int max_block_count = 1024;    // size of the paged store's block directory
inline constexpr int max_block_size = 13308;
inline constexpr int block_value_budget = 10000;

struct BlockSizing {
    int block_size = 0;   // NEQB: equations per block
    int block_count = 0;  // NBLOCK
};

// Sizes the equation blocks so that one block of block_size rows by band + max(load cases,
// subspace) columns holds at most 10000 values and there are at most 1024 blocks. Raises 41
// when that cannot be done (also for a band below 1, negative counts or 32-bit overflow).
BlockSizing size_equation_blocks(int max_bandwidth, int load_case_count, int subspace_size,
                                 int equation_count);

// For the modules after SOLVE: an IoError on `control` unless the stored counts lie within the model,
// the block size and count agree with the equation count and keep SOLVE's limits, and the arrays they
// size stay bounded. The subspace word is either the control card's, which SOLVE sized the blocks
// with, or the number of modes a later EIGEN computed (at most 90): both are accepted.
void check_stored_sizing(const RecordFile& control, const ModuleStatusBlock& status);

// shift = 4 pi^2 f^2 in extended precision, for solving (K - shift M) u = F; 0 without a frequency.
double harmonic_shift(float frequency);

// Following blocks that the band of one block reaches: (band - 1) div block_size + 1.
constexpr int blocks_reached(int max_bandwidth, int block_size) {
    return (max_bandwidth - 1) / block_size + 1;
}

}  // namespace klt
