// The EIGEN module: lowest natural frequencies and mode shapes by subspace iteration.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "platform/record_file.hpp"

namespace klt {

struct Job;

enum EigenModuleError : int {
    eigen_no_eigenproblem = 60,  // SOLVE prepared no mass records, or the model has no mass
    eigen_allocation = 42,
    eigen_restart_allocation = 47,
    eigen_missing_modes = 45,    // eigenvalues below the last wanted one that the subspace does not hold
};

inline constexpr int base_equations_per_card = 14;

// What the eigen results file keeps of the modes after the mass diagonal records.
struct StoredModes {
    int iterations = 0;
    double measure = 0.0;
    std::vector<double> mu;            // 1/omega² by ascending frequency
    std::vector<double> mode_factors;  // 1 / signed largest shape component
};

// Eigenvalue record: iteration count (int32), final measure (f64), mu of each mode (f64).
std::vector<std::byte> encode_eigenvalue_record(int iterations, double measure, std::span<const double> mu);

// Appends the eigenvalue and mode factor records at the current position (the file ends there).
void write_stored_modes(RecordFile& eigen_results, const StoredModes& modes);

// Reads both records of `modes` modes; the file must stand after the mass diagonal records.
StoredModes read_stored_modes(RecordFile& eigen_results, int modes);

// Reads the control card and the cards that follow it, runs the iteration or the restart, and
// writes the eigen results file, the mode shape file (unit 3) and the status block.
void run_eigen_module(Job& job);

}  // namespace klt
