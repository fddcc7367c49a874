// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "solver/eigen_start.hpp"
#include "solver/eigen_steps.hpp"
#include "solver/jacobi.hpp"

namespace klt {

inline constexpr int eigen_max_frequencies = 90;
inline constexpr int eigen_max_subspace = 98;
inline constexpr int eigen_default_iterations = 50;
inline constexpr double eigen_default_tolerance = 0.01;

// The six values of the control card (missing values 0). frequencies < 0 asks for a restart,
// which the module handles without iterating.
struct EigenControlCard {
    int frequencies = 0;
    int print_code = 0;
    int subspace_size = 0;
    int base_count = 0;
    int iteration_limit = 0;
    double tolerance = 0;
};

struct EigenSettings {
    int frequencies = 0;      // NFREQ
    int subspace_size = 0;    // NQ
    int iteration_limit = 0;  // NITEM
    double tolerance = 0;     // RTOL
};

// Defaults and limits of a normal run; mass_order is the number of equations with mass.
EigenSettings derive_eigen_settings(const EigenControlCard& card, int mass_order);

// What the iteration needs of the factored stiffness.
struct StiffnessAccess {
    // x := K⁻¹·x for all columns of x (equation_count rows), in place.
    std::function<void(VectorBlock& x)> solve;
    // k_star (packed by diagonals, cleared) += X0ᵀ·K·X0 for the unit vectors of the ascending
    // 1-based equations; accumulate_start_stiffness does it block by block from the factors.
    std::function<void(std::span<const int> equations, std::span<double> k_star)> project_unit_vectors;
};

struct SubspaceInput {
    EigenSettings settings;
    std::span<const double> mass;        // diagonal mass, one per equation
    std::span<const double> mass_ratio;  // M/(K - shift·M) per equation, picks the start vectors
    std::span<const int> given_base;     // base equations from the cards
};

// Hooks for the screen: the iteration line, the Jacobi dump and the eigenvalue table.
struct SubspaceObservers {
    std::function<void(int iteration)> iteration_start;
    JacobiSweepObserver jacobi_sweep;
    std::function<void(int iteration, std::span<const double> ordered_mu, double measure)> eigenvalues;
};

struct SubspaceResult {
    std::vector<BaseEntry> base_list;  // list order, as printed
    int iterations = 0;
    double measure = 0;
    std::vector<double> mu;            // modes 1..NFREQ, by descending |mu| (ascending frequency)
    std::vector<double> mode_factors;  // 1 / signed largest component of each shape
    VectorBlock shapes;                // equation_count × NFREQ, not normalised
};

// Runs the iteration to convergence or the iteration limit. Errors 43 and 60.
SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers = {});

}  // namespace klt
