// Unit numbers of the work files (work file n is unit n), named by the role each plays.
#pragma once

namespace klt::work_unit {

inline constexpr int element_stress = 1;
inline constexpr int solve_scratch = 2;
inline constexpr int static_results = 2;      // node results of the static cases (STRES)       // factorisation scratch; the iteration's solved vectors
inline constexpr int packed_blocks = 3;       // assembled blocks in SOLVE; right-hand sides in EIGEN
inline constexpr int mode_shapes = 3;         // what EIGEN leaves on the same file at convergence
inline constexpr int block_store = 4;
inline constexpr int results_file = 4;        // <job>.RST within STRES         // nodal load sums, load and mass blocks, then the paged store
inline constexpr int element_spill = 7;
inline constexpr int modal_results = 7;       // node results of the modes (STRES)       // nodal load records, element spill, scratch
inline constexpr int job_control = 8;
inline constexpr int eigen_results = 9;
inline constexpr int element_stiffness = 10;

}  // namespace klt::work_unit
