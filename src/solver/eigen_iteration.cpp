// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#include "solver/eigen_iteration.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "job/fields.hpp"
#include "job/solver_error.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

EigenSettings derive_eigen_settings(const EigenControlCard& card, int mass_order)
{
    EigenSettings s;
    s.iteration_limit = card.iteration_limit <= 0 ? eigen_default_iterations : card.iteration_limit;
    s.tolerance = card.tolerance <= 0 ? eigen_default_tolerance : card.tolerance;
    s.frequencies = std::min({std::max(card.frequencies, 1), mass_order, eigen_max_frequencies});
    const int nq = card.subspace_size < s.frequencies ? s.frequencies + 8 : card.subspace_size;
    s.subspace_size = std::min({nq, mass_order, eigen_max_subspace});
    return s;
}

namespace {

// A gap of this relative size between subspace values is beyond any round-off of the values.
constexpr double sturm_least_reach = 1.0e-6;
// Values that still change by more than this from one iteration to the next (at a tolerance
// that asked for less) say nothing yet of which of them are copies of one another.
constexpr double cluster_settled = 1.0e-3;
// Step of the shift off an eigenvalue that it hit exactly, and how often it is taken.
constexpr double sturm_shift_step = 1.0e-9;
constexpr int sturm_shift_moves = 4;

double magnitude_of(double mu) { return std::abs(1.0 / mu); }

// A positive eigenvalue as the report prints it: six significant digits.
double as_printed(double lambda)
{
    if (!std::isfinite(lambda) || lambda <= 0.0) return lambda;
    std::uint64_t digits = 0;
    int exponent = 0;
    significant_digits(lambda, 6, digits, exponent);
    return double(digits) * std::pow(10.0, exponent - 5);
}

// The last value of the cluster that ends the wanted values, and the next value of the subspace.
struct ClusterEnd {
    double end = 0;
    std::optional<double> next;

    // sigma, never more than half way to the next value.
    double below_next(double sigma) const { return next ? std::min(sigma, end + 0.5 * (*next - end)) : sigma; }
};

ClusterEnd cluster_end(std::span<const double> ordered_mu, int frequencies, double tolerance)
{
    const int nq = int(ordered_mu.size());
    const double reach = sturm_reach(tolerance);
    const double wanted = magnitude_of(ordered_mu[std::size_t(frequencies) - 1]);
    int last = frequencies - 1;
    while (last + 1 < nq && magnitude_of(ordered_mu[std::size_t(last) + 1]) <= wanted * (1.0 + reach)) ++last;
    ClusterEnd c{magnitude_of(ordered_mu[std::size_t(last)]), std::nullopt};
    if (last + 1 < nq) c.next = magnitude_of(ordered_mu[std::size_t(last) + 1]);
    return c;
}

// Fixed-seed generator (splitmix64): the same job gets the same vectors on every machine.
class PseudoRandom {
public:
    explicit PseudoRandom(std::uint64_t seed) : state_(seed) {}
    double next()  // in [-1, 1)
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * 0x1.0p-52 - 1.0;
    }

private:
    std::uint64_t state_;
};

constexpr std::uint64_t recovery_seed = 0x4B454C5452414E4Full;

}  // namespace

double sturm_reach(double tolerance)
{
    // The measure is half a relative change of mu: a converged value may still move by twice it.
    return std::max(2.0 * tolerance, sturm_least_reach);
}

int values_not_in(std::span<const double> found_mu, std::span<const double> earlier_mu, double reach)
{
    // Both by descending |mu|: walk them together, each earlier value matching one found value.
    int missing = 0;
    std::size_t e = 0;
    for (const double mu : found_mu) {
        const double lambda = magnitude_of(mu);
        while (e < earlier_mu.size() && magnitude_of(earlier_mu[e]) < lambda / (1.0 + reach)) ++e;
        if (e < earlier_mu.size() && magnitude_of(earlier_mu[e]) <= lambda * (1.0 + reach)) ++e;
        else ++missing;
    }
    return missing;
}

double cluster_bound(std::span<const double> ordered_mu, int frequencies, double tolerance)
{
    const ClusterEnd c = cluster_end(ordered_mu, frequencies, tolerance);
    return c.below_next(c.end * (1.0 + sturm_least_reach));
}

double sturm_shift(std::span<const double> ordered_mu, int frequencies, double tolerance)
{
    const ClusterEnd c = cluster_end(ordered_mu, frequencies, tolerance);
    return c.below_next(std::max(c.end, as_printed(c.end)) * (1.0 + sturm_least_reach));
}

double sturm_shift_below(std::span<const double> ordered_mu, int frequencies, double reach)
{
    const double wanted = magnitude_of(ordered_mu[std::size_t(frequencies) - 1]);
    int first = frequencies - 1;
    while (first > 0 && magnitude_of(ordered_mu[std::size_t(first) - 1]) * (1.0 + reach) >= wanted) --first;
    const double low = magnitude_of(ordered_mu[std::size_t(first)]);
    double sigma = std::min(low, as_printed(low)) * (1.0 - sturm_least_reach);
    if (first > 0) sigma = std::max(sigma, low - 0.5 * (low - magnitude_of(ordered_mu[std::size_t(first) - 1])));
    return sigma;
}

int subspace_values_below(std::span<const double> ordered_mu, double sigma)
{
    return int(std::count_if(ordered_mu.begin(), ordered_mu.end(), [&](double mu) { return magnitude_of(mu) < sigma; }));
}

SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers)
{
    const EigenSettings& s = input.settings;
    const int neq = int(input.mass.size());
    int nq = s.subspace_size;
    const int nfreq = s.frequencies;
    // A model without mass leaves no subspace to iterate in.
    if (nq < 1 || nfreq < 1 || nfreq > nq || nq > neq) report_solver_error(jacobi_singular_pencil);

    SubspaceResult result;
    BaseEquationList base(nq, input.given_base, neq);
    base.offer(0, input.mass_ratio);
    result.base_list.assign(base.places().begin(), base.places().end());
    const std::vector<int> equations = base.ascending_equations();

    // Iteration 1 works on the unit vectors X0 of the base equations: K* = X0ᵀ·K·X0 from the
    // factors, M* diagonal, and y = M·X0.
    std::vector<double> k_star(packed_length(nq), 0.0), m_star(packed_length(nq), 0.0);
    std::vector<double> q(std::size_t(nq) * nq);
    stiffness.project_unit_vectors(equations, k_star);
    VectorBlock x(neq, nq), y(neq, nq);
    start_mass_vectors(m_star, input.mass, neq, 0, equations, y.values());

    std::vector<double> mu, ordered, previous;
    std::vector<int> order;
    int iteration = 1;
    int round_start = 1;  // the iteration whose Jacobi solution opens the round
    int watched = nfreq;  // values the convergence measure follows
    SturmCheck target;    // in a recovery round: the count the subspace must reach below the shift
    double measure = 0.0;

    // x holds the right-hand sides: X = K⁻¹·Y, then K* = Xᵀ·K·X = Xᵀ·Y and M* = Xᵀ·(M·X); y keeps
    // M·X for the next right-hand sides.
    const auto solve_and_project = [&] {
        std::copy(x.values().begin(), x.values().end(), y.values().begin());
        stiffness.solve(x);
        ++iteration;
        std::fill(k_star.begin(), k_star.end(), 0.0);
        accumulate_packed_product(k_star, x.values(), y.values(), neq, nq);
        multiply_by_mass(x.values(), input.mass, neq, nq, y.values());
        std::fill(m_star.begin(), m_star.end(), 0.0);
        accumulate_packed_product(m_star, x.values(), y.values(), neq, nq);
    };
    // To convergence or to the limit, which counts the iterations of this round.
    const auto iterate = [&] {
        std::vector<int> all_columns(static_cast<std::size_t>(nq));
        std::iota(all_columns.begin(), all_columns.end(), 0);
        for (;;) {
            if (observers.iteration_start) observers.iteration_start(iteration);
            jacobi_generalized(k_star, m_star, q, nq, observers.jacobi_sweep);
            mu.assign(k_star.begin(), k_star.begin() + nq);
            order = order_eigenvalues(mu);
            ordered.resize(std::size_t(nq));
            for (int i = 0; i < nq; ++i) ordered[i] = mu[order[i]];
            const int in_round = iteration - round_start + 1;
            measure = convergence_measure(in_round, nq, neq, watched, ordered, previous);
            previous = ordered;
            if (observers.eigenvalues) observers.eigenvalues(iteration, ordered, measure);
            // A recovery round also goes on while the subspace holds fewer values below the shift
            // than the count found there: a copy of a repeated value settles slowly, and a measure
            // of changes can pass while it still lies above the shift.
            const bool short_of_count = target.count > 0 && in_round < s.iteration_limit &&
                                        subspace_values_below(ordered, target.shift) < target.count;
            if (!iteration_goes_on(measure, s.tolerance, in_round, s.iteration_limit, nq, neq) && !short_of_count)
                break;

            // Y = (M·X)·Q·diag(1/mu) keeps converged vectors at their size.
            const std::vector<double> scaled = scale_eigenvectors(q, mu, nq);
            multiply_by_columns(y.values(), neq, nq, scaled, all_columns, x.values());
            solve_and_project();
        }
        result.converged = measure <= s.tolerance;
    };
    // The approximations of the given ordered modes: X0·Q before any solve (the rows of Q at the
    // base equations), X·Q after.
    const auto ritz_vectors = [&](std::span<const int> modes) {
        VectorBlock vectors(neq, int(modes.size()));
        if (iteration == 1) {
            for (std::size_t m = 0; m < modes.size(); ++m)
                for (int j = 0; j < nq; ++j)
                    if (equations[j] > 0) vectors(equations[j] - 1, int(m)) = q[std::size_t(modes[m]) * nq + j];
        } else {
            multiply_by_columns(x.values(), neq, nq, q, modes, vectors.values());
        }
        return vectors;
    };
    const auto check = [&](double sigma) {
        const bool negative_pivots_seen = stiffness.negative_pivots > 0;
        for (int move = 0;; ++move) {
            std::optional<std::int64_t> count = stiffness.count_below(sigma);
            // With eigenvalues below 0 the iteration takes them by |lambda|: count (-sigma, sigma).
            if (count && negative_pivots_seen) {
                const std::optional<std::int64_t> below = stiffness.count_below(-sigma);
                count = below ? std::optional(*count - *below) : std::nullopt;
            }
            if (count) return SturmCheck{sigma, *count, subspace_values_below(ordered, sigma)};
            if (move == sturm_shift_moves) report_solver_error(solve_zero_pivot);
            sigma *= 1.0 + sturm_shift_step;
        }
    };
    // Just under the last value and its copies in the subspace (once per subspace). True when
    // nothing lacks there.
    const auto count_below_last = [&] {
        if (!result.below_last) result.below_last = check(sturm_shift_below(ordered, nfreq, sturm_least_reach));
        return result.below_last->missing() == 0;
    };
    // When values lack under the last value, also under the band of values within reach of the
    // tolerance below it, which the iteration at this tolerance does not tell apart from the last
    // value. True when nothing lacks below the band.
    const auto count_below_cluster = [&] {
        if (count_below_last()) return true;
        const double under_band = sturm_shift_below(ordered, nfreq, sturm_reach(s.tolerance));
        if (under_band < sturm_shift_below(ordered, nfreq, sturm_least_reach)) result.below_band = check(under_band);
        return result.below_band && result.below_band->missing() == 0;
    };

    iterate();
    // Values that are not finite numbers leave no shift to count at; the caller stops on them.
    if (const double shift = sturm_shift(ordered, nfreq, s.tolerance); stiffness.count_below && std::isfinite(shift)) {
        result.checked = true;
        result.check = check(shift);
        const std::vector<double> first_pass = ordered;
        const int mass_order = int(std::count_if(input.mass.begin(), input.mass.end(), [](double m) { return m != 0.0; }));
        const auto room_for_one_more = [&] { return nq == nfreq && nq < std::min(neq, mass_order); };
        // A cluster that no subspace of the rounds can hold: the rounds are for values missing below
        // the last value and its copies.
        bool settled = result.check.missing() == 0;
        if (!settled && !result.count_only() && result.check.count > nq + (room_for_one_more() ? 1 : 0))
            settled = count_below_last();
        // An iteration cut short by its limit is only counted: the user asked for no more
        // iterations, and the count then tells whether the subspace lacks values below the shift.
        while (!settled && !result.count_only() && result.check.missing() > 0 &&
               result.recovery_rounds < eigen_recovery_rounds) {
            // The wanted modes as found, then fresh vectors in every other place; a subspace of
            // only the wanted modes gains one place when the model has room for it.
            std::vector<int> wanted(order.begin(), order.begin() + nfreq);
            const VectorBlock kept = ritz_vectors(wanted);
            if (room_for_one_more()) ++nq;
            if (nq == nfreq) break;  // no place for a fresh vector
            ++result.recovery_rounds;
            x = VectorBlock(neq, nq);
            y = VectorBlock(neq, nq);
            k_star.assign(packed_length(nq), 0.0);
            m_star.assign(packed_length(nq), 0.0);
            q.assign(std::size_t(nq) * nq, 0.0);
            std::copy(kept.values().begin(), kept.values().end(), y.values().begin());
            PseudoRandom random(recovery_seed + std::uint64_t(result.recovery_rounds));
            for (int j = nfreq; j < nq; ++j)
                for (double& v : y.column(j)) v = random.next();
            multiply_by_mass(y.values(), input.mass, neq, nq, x.values());
            // Every value the count puts below the shift must settle, not only the wanted ones.
            watched = int(std::clamp<std::int64_t>(result.check.count, nfreq, nq));
            // A copy settles from above: the round goes on until it lies below the cluster's own
            // bound, which the shift counted at may exceed by the rounding of the print.
            target = result.check.count <= nq ? SturmCheck{cluster_bound(ordered, nfreq, s.tolerance), result.check.count}
                                              : SturmCheck{};
            round_start = iteration + 1;
            solve_and_project();
            iterate();
            result.check = check(sturm_shift(ordered, nfreq, s.tolerance));
            result.below_last.reset();
            settled = result.check.missing() == 0;
        }
        // What the subspace still lacks above the shift may be only copies of the last value.
        if (!settled) settled = count_below_cluster();
        if (result.recovery_rounds > 0 && settled)
            result.found = values_not_in(std::span(ordered).first(std::size_t(nfreq)),
                                         std::span(first_pass).first(std::size_t(nfreq)), sturm_reach(s.tolerance));
        // The cluster of values that have settled: below its band the subspace holds every
        // eigenvalue, and the rest of the count is the cluster's.
        if (settled && measure <= std::max(s.tolerance, cluster_settled)) {
            const double reach = sturm_reach(s.tolerance);
            const int subspace_below = subspace_values_below(ordered, sturm_shift_below(ordered, nfreq, reach));
            std::int64_t in_cluster = result.check.count - subspace_below;
            // A cluster that fills the subspace to its end may go on past the shift: count it to the
            // end of its band.
            if (!cluster_end(ordered, nfreq, s.tolerance).next && in_cluster > nfreq - subspace_below) {
                const double wanted = magnitude_of(ordered[std::size_t(nfreq) - 1]);
                in_cluster = std::max(in_cluster, check(wanted * (1.0 + reach)).count - subspace_below);
            }
            result.cluster = {in_cluster, nfreq - subspace_below};
        }
    }

    result.iterations = iteration;
    result.measure = measure;
    result.mu.assign(ordered.begin(), ordered.begin() + nfreq);
    const std::vector<int> modes(order.begin(), order.begin() + nfreq);
    result.shapes = ritz_vectors(modes);
    LargestComponents largest(nfreq);
    largest.scan(result.shapes.values(), neq);
    result.mode_factors = largest.mode_factors();
    return result;
}

}  // namespace klt
