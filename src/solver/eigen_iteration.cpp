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

namespace {

// The lowest subspace value within the relative reach below lambda_NFREQ, and the value before it.
struct BandStart {
    double low = 0;
    std::optional<double> before;
};

BandStart band_start(std::span<const double> ordered_mu, int frequencies, double reach)
{
    const double wanted = magnitude_of(ordered_mu[std::size_t(frequencies) - 1]);
    int first = frequencies - 1;
    while (first > 0 && magnitude_of(ordered_mu[std::size_t(first) - 1]) * (1.0 + reach) >= wanted) --first;
    BandStart b{magnitude_of(ordered_mu[std::size_t(first)]), std::nullopt};
    if (first > 0) b.before = magnitude_of(ordered_mu[std::size_t(first) - 1]);
    return b;
}

}  // namespace

double sturm_shift_below(std::span<const double> ordered_mu, int frequencies, double reach)
{
    const BandStart b = band_start(ordered_mu, frequencies, reach);
    const double sigma = std::min(b.low, as_printed(b.low)) * (1.0 - sturm_least_reach);
    return b.before ? std::max(sigma, b.low - 0.5 * (b.low - *b.before)) : sigma;
}

double sturm_shift_under_band(std::span<const double> ordered_mu, int frequencies, double tolerance)
{
    // A band no wider than the reach of the copies is theirs.
    const double reach = sturm_reach(tolerance);
    if (reach <= sturm_least_reach) return sturm_shift_below(ordered_mu, frequencies, sturm_least_reach);
    // The band reaches below the last value whether or not other subspace values lie in it, down to
    // just above the value before.
    const BandStart b = band_start(ordered_mu, frequencies, reach);
    const double wanted = magnitude_of(ordered_mu[std::size_t(frequencies) - 1]);
    const double sigma = std::min({b.low, as_printed(b.low), wanted * (1.0 - reach)}) * (1.0 - sturm_least_reach);
    if (!b.before) return sigma;
    return std::max(sigma, std::min(*b.before * (1.0 + sturm_least_reach), *b.before + 0.5 * (b.low - *b.before)));
}

int subspace_values_below(std::span<const double> ordered_mu, double sigma)
{
    return int(std::count_if(ordered_mu.begin(), ordered_mu.end(), [&](double mu) { return magnitude_of(mu) < sigma; }));
}

namespace {

// The subspace of the iteration: its vectors, the projected pencil and the ordered values of the
// last Jacobi solution. x holds the right-hand sides before a solve and X = K⁻¹·Y after it; y keeps
// M·X for the next right-hand sides.
class Subspace {
public:
    Subspace(const SubspaceInput& input, const StiffnessAccess& stiffness, const SubspaceObservers& observers)
        : input_(input), stiffness_(stiffness), observers_(observers), s_(input.settings),
          neq_(int(input.mass.size())), nq_(s_.subspace_size), nfreq_(s_.frequencies),
          mass_order_(int(std::count_if(input.mass.begin(), input.mass.end(), [](double m) { return m != 0.0; }))),
          watched_(nfreq_)
    {
        // A model without mass leaves no subspace to iterate in.
        if (nq_ < 1 || nfreq_ < 1 || nfreq_ > nq_ || nq_ > neq_) report_solver_error(jacobi_singular_pencil);
        BaseEquationList base(nq_, input.given_base, neq_);
        base.offer(0, input.mass_ratio);
        base_list_.assign(base.places().begin(), base.places().end());
        equations_ = base.ascending_equations();

        // Iteration 1 works on the unit vectors X0 of the base equations: K* = X0ᵀ·K·X0 from the
        // factors, M* diagonal, and y = M·X0.
        k_star_.assign(packed_length(nq_), 0.0);
        m_star_.assign(packed_length(nq_), 0.0);
        q_.assign(std::size_t(nq_) * nq_, 0.0);
        stiffness.project_unit_vectors(equations_, k_star_);
        x_ = VectorBlock(neq_, nq_);
        y_ = VectorBlock(neq_, nq_);
        start_mass_vectors(m_star_, input.mass, neq_, 0, equations_, y_.values());
    }

    const std::vector<BaseEntry>& base_list() const { return base_list_; }
    std::span<const double> ordered() const { return ordered_; }
    int size() const { return nq_; }
    int iteration() const { return iteration_; }
    double measure() const { return measure_; }
    bool converged() const { return measure_ <= s_.tolerance; }

    // To convergence or to the limit, which counts the iterations of this round.
    void iterate()
    {
        std::vector<int> all_columns(static_cast<std::size_t>(nq_));
        std::iota(all_columns.begin(), all_columns.end(), 0);
        for (;;) {
            if (observers_.iteration_start) observers_.iteration_start(iteration_);
            jacobi_generalized(k_star_, m_star_, q_, nq_, observers_.jacobi_sweep);
            mu_.assign(k_star_.begin(), k_star_.begin() + nq_);
            order_ = order_eigenvalues(mu_);
            ordered_.resize(std::size_t(nq_));
            for (int i = 0; i < nq_; ++i) ordered_[i] = mu_[order_[i]];
            const int in_round = iteration_ - round_start_ + 1;
            measure_ = convergence_measure(in_round, nq_, neq_, watched_, ordered_, previous_);
            previous_ = ordered_;
            if (observers_.eigenvalues) observers_.eigenvalues(iteration_, ordered_, measure_);
            // A recovery round also goes on while the subspace holds fewer values below the shift
            // than the count found there: a copy of a repeated value settles slowly, and a measure
            // of changes can pass while it still lies above the shift.
            const bool short_of_count = target_.count > 0 && in_round < s_.iteration_limit &&
                                        subspace_values_below(ordered_, target_.shift) < target_.count;
            if (!iteration_goes_on(measure_, s_.tolerance, in_round, s_.iteration_limit, nq_, neq_) && !short_of_count)
                break;

            // Y = (M·X)·Q·diag(1/mu) keeps converged vectors at their size.
            const std::vector<double> scaled = scale_eigenvectors(q_, mu_, nq_);
            multiply_by_columns(y_.values(), neq_, nq_, scaled, all_columns, x_.values());
            solve_and_project();
        }
    }

    // A subspace of only the wanted modes gains one place for a fresh vector when the model has
    // more equations with mass.
    bool room_for_one_more() const { return nq_ == nfreq_ && nq_ < std::min(neq_, mass_order_); }

    // Starts recovery round `round` towards the count of eigenvalues below its shift: the wanted
    // modes as found, then fixed pseudo-random vectors in every other place. False when no place is
    // free.
    bool open_round(int round, const SturmCheck& counted)
    {
        const std::int64_t count = counted.count;
        const std::vector<int> wanted(order_.begin(), order_.begin() + nfreq_);
        const VectorBlock kept = ritz_vectors(wanted);
        if (room_for_one_more()) ++nq_;
        if (nq_ == nfreq_) return false;
        x_ = VectorBlock(neq_, nq_);
        y_ = VectorBlock(neq_, nq_);
        k_star_.assign(packed_length(nq_), 0.0);
        m_star_.assign(packed_length(nq_), 0.0);
        q_.assign(std::size_t(nq_) * nq_, 0.0);
        std::copy(kept.values().begin(), kept.values().end(), y_.values().begin());
        PseudoRandom random(recovery_seed + std::uint64_t(round));
        for (int j = nfreq_; j < nq_; ++j)
            for (double& v : y_.column(j)) v = random.next();
        multiply_by_mass(y_.values(), input_.mass, neq_, nq_, x_.values());
        // Every value the count puts below the shift must settle, not only the wanted ones.
        watched_ = int(std::clamp<std::int64_t>(count, nfreq_, nq_));
        // A copy settles from above: the round goes on until the subspace holds the count below the
        // shift it was counted at.
        target_ = count <= nq_ ? SturmCheck{counted.shift, count} : SturmCheck{};
        round_start_ = iteration_ + 1;
        solve_and_project();
        return true;
    }

    // The approximations of the given ordered modes: X0·Q before any solve (the rows of Q at the
    // base equations), X·Q after.
    VectorBlock ritz_vectors(std::span<const int> modes) const
    {
        VectorBlock vectors(neq_, int(modes.size()));
        if (iteration_ == 1) {
            for (std::size_t m = 0; m < modes.size(); ++m)
                for (int j = 0; j < nq_; ++j)
                    if (equations_[j] > 0) vectors(equations_[j] - 1, int(m)) = q_[std::size_t(modes[m]) * nq_ + j];
        } else {
            multiply_by_columns(x_.values(), neq_, nq_, q_, modes, vectors.values());
        }
        return vectors;
    }

    // The wanted values, their shapes and mode factors.
    void finish(SubspaceResult& result) const
    {
        result.iterations = iteration_;
        result.measure = measure_;
        result.mu.assign(ordered_.begin(), ordered_.begin() + nfreq_);
        const std::vector<int> modes(order_.begin(), order_.begin() + nfreq_);
        result.shapes = ritz_vectors(modes);
        LargestComponents largest(nfreq_);
        largest.scan(result.shapes.values(), neq_);
        result.mode_factors = largest.mode_factors();
    }

private:
    // X = K⁻¹·Y, then K* = Xᵀ·K·X = Xᵀ·Y and M* = Xᵀ·(M·X).
    void solve_and_project()
    {
        std::copy(x_.values().begin(), x_.values().end(), y_.values().begin());
        stiffness_.solve(x_);
        ++iteration_;
        std::fill(k_star_.begin(), k_star_.end(), 0.0);
        accumulate_packed_product(k_star_, x_.values(), y_.values(), neq_, nq_);
        multiply_by_mass(x_.values(), input_.mass, neq_, nq_, y_.values());
        std::fill(m_star_.begin(), m_star_.end(), 0.0);
        accumulate_packed_product(m_star_, x_.values(), y_.values(), neq_, nq_);
    }

    const SubspaceInput& input_;
    const StiffnessAccess& stiffness_;
    const SubspaceObservers& observers_;
    const EigenSettings& s_;
    int neq_;
    int nq_;
    int nfreq_;
    int mass_order_;  // equations with mass
    std::vector<BaseEntry> base_list_;
    std::vector<int> equations_;
    std::vector<double> k_star_, m_star_, q_;
    VectorBlock x_, y_;
    std::vector<double> mu_, ordered_, previous_;
    std::vector<int> order_;
    int iteration_ = 1;
    int round_start_ = 1;  // the iteration whose Jacobi solution opens the round
    int watched_;          // values the convergence measure follows
    SturmCheck target_;    // in a recovery round: the count the subspace must reach below the shift
    double measure_ = 0.0;
};

// The counts of eigenvalues after the iteration, each step as the guide tells it: above the
// cluster that ends the wanted values, the recovery rounds, under the last value and under its
// band, and the cluster itself.
class EigenCounts {
public:
    EigenCounts(Subspace& subspace, const SubspaceInput& input, const StiffnessAccess& stiffness, SubspaceResult& result)
        : subspace_(subspace), stiffness_(stiffness), result_(result), nfreq_(input.settings.frequencies),
          tolerance_(input.settings.tolerance)
    {
    }

    // Eigenvalues below sigma against the values of the subspace below it; a shift that hits an
    // eigenvalue moves up a little.
    SturmCheck count(double sigma) const
    {
        const bool negative_pivots_seen = stiffness_.negative_pivots > 0;
        for (int move = 0;; ++move) {
            std::optional<std::int64_t> count = stiffness_.count_below(sigma);
            // With eigenvalues below 0 the iteration takes them by |lambda|: count (-sigma, sigma).
            if (count && negative_pivots_seen) {
                const std::optional<std::int64_t> below = stiffness_.count_below(-sigma);
                count = below ? std::optional(*count - *below) : std::nullopt;
            }
            if (count) return SturmCheck{sigma, *count, subspace_values_below(subspace_.ordered(), sigma)};
            if (move == sturm_shift_moves) report_solver_error(solve_zero_pivot);
            sigma *= 1.0 + sturm_shift_step;
        }
    }

    // Above the cluster that ends the wanted values. True when nothing lacks there.
    bool above_cluster()
    {
        result_.check = count(sturm_shift(subspace_.ordered(), nfreq_, tolerance_));
        return result_.check.missing() == 0;
    }

    // A cluster that no subspace of the rounds can hold: the rounds are for values missing below
    // the last value and its copies.
    bool beyond_any_round() const
    {
        return result_.check.count > subspace_.size() + (subspace_.room_for_one_more() ? 1 : 0);
    }

    // Rounds from fresh vectors while values lack above the cluster, each to convergence or the
    // limit, then counted again. True when nothing lacks after the last.
    bool rounds()
    {
        while (result_.recovery_rounds < eigen_recovery_rounds) {
            if (!subspace_.open_round(result_.recovery_rounds + 1, result_.check)) return false;
            ++result_.recovery_rounds;
            subspace_.iterate();
            result_.below_last.reset();
            result_.below_band.reset();
            if (above_cluster()) return true;
            // No further round can hold such a cluster: it is enough that nothing lacks under it,
            // once the round has settled. A value that has not (the round cut by its limit), or
            // one held within the band, may stand in for a lower mode the next round would find.
            if (beyond_any_round() && subspace_.measure() <= std::max(tolerance_, cluster_settled) &&
                nothing_lacks_below_band())
                return true;
        }
        return false;
    }

    // Just under the last value and its copies in the subspace (once per subspace). True when
    // nothing lacks there.
    bool below_last()
    {
        if (!result_.below_last) result_.below_last = count(sturm_shift_below(subspace_.ordered(), nfreq_, sturm_least_reach));
        return result_.below_last->missing() == 0;
    }

    // Nothing lacks under the last value, nor under its band when the subspace holds values in it.
    bool nothing_lacks_below_band()
    {
        if (!below_last()) return false;
        const std::span<const double> ordered = subspace_.ordered();
        const double under_band = sturm_shift_under_band(ordered, nfreq_, tolerance_);
        const double under_last = sturm_shift_below(ordered, nfreq_, sturm_least_reach);
        if (subspace_values_below(ordered, under_band) == subspace_values_below(ordered, under_last)) return true;
        result_.below_band = count(under_band);
        return result_.below_band->missing() == 0;
    }

    // When values lack under the last value, also under the band that reaches twice the tolerance
    // below it, where the iteration at this tolerance does not tell a value apart from the last one.
    // True when nothing lacks below the band.
    bool below_band()
    {
        if (below_last()) return true;
        const std::span<const double> ordered = subspace_.ordered();
        const double under_band = sturm_shift_under_band(ordered, nfreq_, tolerance_);
        if (under_band < sturm_shift_below(ordered, nfreq_, sturm_least_reach)) result_.below_band = count(under_band);
        return result_.below_band && result_.below_band->missing() == 0;
    }

    // The wanted values of the rounds that the first subspace lacked.
    void found_since(std::span<const double> first_pass)
    {
        result_.found = values_not_in(subspace_.ordered().first(std::size_t(nfreq_)),
                                      first_pass.first(std::size_t(nfreq_)), sturm_reach(tolerance_));
    }

    // The cluster of values that have settled: below its band the subspace holds every eigenvalue,
    // and the rest of the count is the cluster's.
    void last_cluster()
    {
        if (subspace_.measure() > std::max(tolerance_, cluster_settled)) return;
        const std::span<const double> ordered = subspace_.ordered();
        const double reach = sturm_reach(tolerance_);
        const int subspace_below = subspace_values_below(ordered, sturm_shift_under_band(ordered, nfreq_, tolerance_));
        std::int64_t in_cluster = result_.check.count - subspace_below;
        // A cluster that fills the subspace to its end may go on past the shift: count it to the
        // end of its band.
        if (!cluster_end(ordered, nfreq_, tolerance_).next && in_cluster > nfreq_ - subspace_below) {
            const double wanted = magnitude_of(ordered[std::size_t(nfreq_) - 1]);
            in_cluster = std::max(in_cluster, count(wanted * (1.0 + reach)).count - subspace_below);
        }
        result_.cluster = {in_cluster, nfreq_ - subspace_below};
    }

private:
    Subspace& subspace_;
    const StiffnessAccess& stiffness_;
    SubspaceResult& result_;
    int nfreq_;
    double tolerance_;
};

}  // namespace

SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers)
{
    SubspaceResult result;
    Subspace subspace(input, stiffness, observers);
    result.base_list = subspace.base_list();
    subspace.iterate();
    result.converged = subspace.converged();

    // Values that are not finite numbers leave no shift to count at; the caller stops on them.
    const double shift = sturm_shift(subspace.ordered(), input.settings.frequencies, input.settings.tolerance);
    if (stiffness.count_below && std::isfinite(shift)) {
        result.checked = true;
        EigenCounts counts(subspace, input, stiffness, result);
        const std::vector<double> first_pass(subspace.ordered().begin(), subspace.ordered().end());
        bool settled = counts.above_cluster();
        if (!settled && !result.count_only() && counts.beyond_any_round()) settled = counts.below_last();
        // An iteration cut short by its limit is only counted: the user asked for no more
        // iterations, and the count then tells whether the subspace lacks values below the shift.
        if (!settled && !result.count_only()) {
            settled = counts.rounds();
            result.converged = subspace.converged();
        }
        // What the subspace still lacks above the shift may be only copies of the last value.
        if (!settled) settled = counts.below_band();
        if (result.recovery_rounds > 0 && settled) counts.found_since(first_pass);
        if (settled) counts.last_cluster();
    }
    subspace.finish(result);
    return result;
}

}  // namespace klt
