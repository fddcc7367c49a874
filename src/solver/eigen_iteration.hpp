// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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
    // k_star (packed by diagonals) = Xᵀ·K·X from the factors themselves: a projected stiffness that
    // keeps the sign of the pivots where round-off of the solves would not.
    std::function<void(const VectorBlock& x, std::span<double> k_star)> project_with_factors;
    // Eigenvalues below sigma, from the negative pivots of K - sigma·M; empty on a zero pivot.
    // Without it no count follows the iteration.
    std::function<std::optional<std::int64_t>(double sigma)> count_below;
    // x := (K - sigma·M)⁻¹·x for all columns of x, from one factorisation of K - sigma·M kept by
    // the function returned; empty on a zero pivot. Without it no missing value is searched for.
    std::function<std::function<void(VectorBlock& x)>(double sigma)> shifted_solver;
    // Row sums of |K|, no less than those of the magnitudes of K's entries (the sum of the
    // elements' magnitudes will do): the scale of the round-off of products with K. Without them
    // only counts certify values.
    std::vector<double> absolute_row_sums;
    // Negative pivots of K itself: eigenvalues below 0, which the iteration reaches by |lambda|.
    std::int64_t negative_pivots = 0;
    // The largest ratio of a row sum of |K| to the pivot of its equation: how many digits the
    // factorisation may have lost to cancellation.
    double cancellation = 0;
    // No eigenvalue lies above it: the upper end of an interval no value of the subspace can give.
    double largest_eigenvalue = std::numeric_limits<double>::infinity();
};

// Rounds of iteration from fresh vectors after a count that proves a value wrong.
inline constexpr int eigen_recovery_rounds = 3;

// Relative distance within which two values are one: twice the tolerance, and never below 1e-6.
double sturm_reach(double tolerance);

// Values of found_mu with no value of earlier_mu within the reach, each earlier value matching one
// found value at most: the modes a later subspace found that an earlier one lacked.
int values_not_in(std::span<const double> found_mu, std::span<const double> earlier_mu, double reach);

// Values of the subspace with |lambda| below sigma.
int subspace_values_below(std::span<const double> ordered_mu, double sigma);

struct SturmCheck {
    double shift = 0;          // sigma, as an eigenvalue omega²
    std::int64_t count = 0;    // eigenvalues with |lambda| below it
    int subspace_below = 0;    // values of the subspace below it when it was counted
    std::int64_t missing() const { return count > subspace_below ? count - subspace_below : 0; }
};

// The cluster that ends the wanted values: its eigenvalues by the counts, and how many of them are
// among the NFREQ reported.
struct LastCluster {
    std::int64_t eigenvalues = 0;
    int reported = 0;
    bool cut() const { return eigenvalues > reported; }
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
    bool converged = false;            // the measure reached the tolerance (or NQ = NEQ)
    bool checked = false;              // counts of eigenvalues proved the values
    std::vector<SturmCheck> counts;    // every count of eigenvalues, in the order made
    int recovery_rounds = 0;
    // Wanted eigenvalues that the first converged subspace lacked and the recovery found (0
    // without rounds).
    std::int64_t found = 0;

    // What is proven of each reported value r: lambda_r >= lower[r]; certified, within the band
    // of lambda_r; wrong, beyond it. The band is twice the tolerance, or wider when the counts
    // cannot be told apart that finely (`band_widened`).
    std::vector<double> lower;
    std::vector<double> upper;         // lambda_r <= upper[r]: the value, or a count's shift below it
    std::vector<char> certified;
    std::vector<char> wrong;
    double band = 0;
    bool band_widened = false;
    // The count that proves a value wrong (the most eigenvalues missing below its shift).
    std::optional<SturmCheck> proof;
    LastCluster cluster;               // copies of the last value beyond the request, certified

    // A value proven wrong after rounds that settled: nothing more this subspace can do.
    bool stops() const { return proof.has_value() && converged; }
    // Values neither certified nor, where the job stops, proven wrong.
    int unproven() const
    {
        int n = 0;
        for (std::size_t r = 0; r < certified.size(); ++r) n += !certified[r];
        return stops() ? 0 : n;
    }
};

// Runs the iteration and proves the values it reports. When the change between iterations holds
// (or NITEM ends a round), each value is certified when it lies within twice the tolerance of a
// lower bound on the eigenvalue of its rank: Lehmann's bounds from the last solved basis, at the
// shifts of counts of eigenvalues, and the counts themselves (no eigenvalue above a count lies
// below its shift). Counts are made where they would certify; a value still unproven is iterated
// on; a count that proves a value wrong (more eigenvalues below a shift than values) starts a
// round from the wanted vectors with pseudo-random vectors in the other places, at most
// eigen_recovery_rounds, none after a first pass cut short by its limit. The caller reads what
// remains unproven in the result. Errors 43, 50, 60.
SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers = {});

}  // namespace klt
