// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#pragma once
#include <cstdint>
#include <functional>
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
    // Eigenvalues below sigma, from the negative pivots of K - sigma·M; empty on a zero pivot.
    // Without it no check follows the iteration.
    std::function<std::optional<std::int64_t>(double sigma)> count_below;
    // Negative pivots of K itself: eigenvalues below 0, which the iteration reaches by |lambda|.
    std::int64_t negative_pivots = 0;
};

// Rounds of iteration from fresh vectors after a check that finds eigenvalues missing.
inline constexpr int eigen_recovery_rounds = 3;

// Just above the cluster that ends the wanted values (the subspace values within reach of the
// tolerance above lambda_NFREQ belong to it), and below the next value of the subspace. Values are
// |lambda| = |1/mu|; ordered_mu by descending |mu|.
double cluster_bound(std::span<const double> ordered_mu, int frequencies, double tolerance);

// The shift of the check: the cluster bound, raised where the report's six figures round the last
// value of the cluster up past it, so that the count line reads above that value as printed.
double sturm_shift(std::span<const double> ordered_mu, int frequencies, double tolerance);

// A shift below the cluster: under the lowest subspace value within the relative reach below
// lambda_NFREQ, and above the previous value of the subspace. A subspace that holds every
// eigenvalue below it holds the lowest values up to there, whatever the count above the cluster
// says of the other copies of the last one.
double sturm_shift_below(std::span<const double> ordered_mu, int frequencies, double reach);

// The shift under the band of the last value: under the lowest subspace value within reach of the
// tolerance below lambda_NFREQ and under lambda_NFREQ·(1 - reach) itself, and above the previous
// value of the subspace. Below it the subspace must hold every eigenvalue; within the band this
// tolerance does not tell a lacking value from the last one.
double sturm_shift_under_band(std::span<const double> ordered_mu, int frequencies, double tolerance);

// Relative distance within which two eigenvalues are one for the check: twice the tolerance, and
// never below 1e-6.
double sturm_reach(double tolerance);

// Values of found_mu with no value of earlier_mu within the reach, each earlier value matching one
// found value at most: the modes a later subspace found that an earlier one lacked.
int values_not_in(std::span<const double> found_mu, std::span<const double> earlier_mu, double reach);

// Values of the subspace with |lambda| below sigma.
int subspace_values_below(std::span<const double> ordered_mu, double sigma);

struct SturmCheck {
    double shift = 0;          // sigma, as an eigenvalue omega²
    std::int64_t count = 0;    // eigenvalues with |lambda| below it
    int subspace_below = 0;    // values of the final subspace below it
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
    bool checked = false;              // a count of eigenvalues followed the iteration
    SturmCheck check;                  // the last one above the cluster that ends the wanted values
    // The counts below that cluster, made when the subspace lacks values below the shift above it:
    // just under the last value and its copies, and, when values lack there, under the band of
    // values within reach of the tolerance below it.
    std::optional<SturmCheck> below_last;
    std::optional<SturmCheck> below_band;
    LastCluster cluster;               // of a converged iteration with nothing missing
    int recovery_rounds = 0;
    // Wanted eigenvalues that the first converged subspace lacked and the recovery found (0 when
    // the first check passed).
    std::int64_t found = 0;

    // The first pass stopped at its limit: it is counted, and not recovered.
    bool count_only() const { return checked && !converged && recovery_rounds == 0; }
    // The check that decides: the lowest count made.
    const SturmCheck& deciding_check() const
    {
        return below_band ? *below_band : below_last ? *below_last : check;
    }
    // Values missing below the cluster's band: the reported values are not the lowest ones.
    std::int64_t missing() const { return checked ? deciding_check().missing() : 0; }
    // Values lacking just under the last value but none below the band: copies of the last value
    // the subspace holds a little high, or close values this tolerance does not separate.
    std::int64_t unresolved() const { return below_band && below_band->missing() == 0 ? below_last->missing() : 0; }
};

// Runs the iteration to convergence or the iteration limit. When the stiffness can count
// eigenvalues, counts them below a shift above the cluster that ends the wanted values; when the
// subspace lacks some, iterates again from the converged vectors with the places beyond NFREQ (at
// least one) on fixed pseudo-random vectors, each round to convergence or the limit of every value
// the count puts below the shift, until the subspace holds the count below the shift counted, and
// counts again, at most eigen_recovery_rounds times (none after an iteration cut short by its
// limit). Values still lacking are counted again below the cluster and below its band: copies of
// the last value beyond the subspace are no fault. A cluster larger than any subspace of the rounds
// is counted below first; the rounds run only when that count finds a value missing, and end after
// the first that has settled and leaves nothing missing there, nor under the band when the
// subspace holds values in it. The caller reads a value still missing in `missing()`. Errors 43,
// 50, 60.
SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers = {});

}  // namespace klt
