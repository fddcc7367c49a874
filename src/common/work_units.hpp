// Unit numbers of the work files (work file n is unit n), named by the role each plays.
#pragma once

namespace klt::work_unit {

inline constexpr int element_stress = 1;
inline constexpr int solve_scratch = 2;       // factorisation scratch; the iteration's solved vectors
inline constexpr int packed_blocks = 3;       // assembled blocks in SOLVE; right-hand sides in EIGEN
inline constexpr int mode_shapes = 3;         // what EIGEN leaves on the same file at convergence
inline constexpr int block_store = 4;         // nodal load sums, load and mass blocks, then the paged store
inline constexpr int element_spill = 7;       // nodal load records, element spill, scratch
inline constexpr int job_control = 8;
inline constexpr int eigen_results = 9;
inline constexpr int element_stiffness = 10;

}  // namespace klt::work_unit
