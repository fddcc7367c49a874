// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory: the
// subspace's own steps, and the sequence of decisions of the certified iteration.
#include "solver/eigen_iteration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "job/solver_error.hpp"
#include "numeric/matrix.hpp"
#include "solver/certified_iteration.hpp"
#include "solver/eigen_certificate.hpp"
#include "solver/eigen_subspace.hpp"
#include "solver/projected_solution.hpp"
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
// The round-off of a value that round-off alone may have made: finite, so that the band it
// widens to can still be printed, but beyond any value.
constexpr double unbounded_round_off = 1e30;
constexpr double eps = std::numeric_limits<double>::epsilon();
// Round-off of a product with K or M, or of a long dot product, relative to the same products
// of magnitudes.
constexpr double product_round_off = 8.0 * eps;

double magnitude_of(double mu) { return std::abs(1.0 / mu); }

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

int subspace_values_below(std::span<const double> ordered_mu, double sigma)
{
    return int(std::count_if(ordered_mu.begin(), ordered_mu.end(), [&](double mu) { return magnitude_of(mu) < sigma; }));
}

namespace {

// Aᵀ·B·A for square matrices of one size, B symmetric. Read by columns, the rows of A's storage
// are Aᵀ, and a symmetric B's storage reads the same either way.
SmallMatrix congruence(const SmallMatrix& a, const SmallMatrix& b)
{
    const int n = a.n;
    SmallMatrix columns(n), ba(n), out(n);
    mat_transpose(a.a, columns.a, n, n);
    mat_mult(b.a, columns.a, ba.a, n, n, n);
    mat_mult(a.a, ba.a, out.a, n, n, n);
    return out;
}

}  // namespace

Subspace::Subspace(const SubspaceInput& input, const StiffnessAccess& stiffness, const SubspaceObservers& observers)
    : input_(input), stiffness_(stiffness), observers_(observers), s_(input.settings),
      neq_(int(input.mass.size())), nq_(s_.subspace_size), nfreq_(s_.frequencies),
      mass_order_(int(std::count_if(input.mass.begin(), input.mass.end(), [](double m) { return m != 0.0; }))),
      positive_definite_(stiffness.negative_pivots == 0 &&
                         std::ranges::none_of(input.mass, [](double m) { return m < 0.0; })),
      watched_(nfreq_)
{
    // Where the factorisation may have lost more than a millionth to cancellation, the solves'
    // round-off can make the projected stiffness indefinite: it comes from the factors.
    factored_projection_ =
        bool(stiffness.project_with_factors) && product_round_off * stiffness.cancellation >= 1e-6;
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
    x_ = unit_vectors();
    y_ = VectorBlock(neq_, nq_);
    solved_ = VectorBlock(neq_, nq_);
    start_mass_vectors(m_star_, input.mass, neq_, 0, equations_, y_.values());
    pending_rhs_mass_.assign(std::size_t(nq_), 0.0);
    for (int j = 0; j < nq_; ++j)
        if (equations_[j] > 0) pending_rhs_mass_[j] = std::abs(input.mass[std::size_t(equations_[j]) - 1]);
}

VectorBlock Subspace::unit_vectors() const
{
    VectorBlock x(neq_, nq_);
    for (int j = 0; j < nq_; ++j)
        if (equations_[j] > 0) x(equations_[j] - 1, j) = 1.0;
    return x;
}

std::vector<double> Subspace::values() const
{
    std::vector<double> v(ordered_.size());
    std::ranges::transform(ordered_, v.begin(), magnitude_of);
    return v;
}

void Subspace::rayleigh_ritz()
{
    if (observers_.iteration_start) observers_.iteration_start(iteration_);
    last_ = std::move(this_);
    this_ = ProjectedPencil{k_star_, m_star_, {}, {}, {}, std::move(pending_rhs_mass_)};
    folded_ = !solve_projected_pencil();
    solved_order_ = std::move(order_);
    order_ = order_eigenvalues(mu_);
    ordered_.resize(std::size_t(nq_));
    for (int i = 0; i < nq_; ++i) ordered_[i] = mu_[order_[i]];
    this_.q = q_;
    this_.mu = mu_;
    // A bound on Zs'·|M|·Zs that holds for the vectors as the next right-hand sides form them
    // (X·Q may cancel): (sum |q_aj| sqrt(M*_aa))² / mu_j².
    this_.ritz_mass.assign(std::size_t(nq_), 0.0);
    for (int j = 0; j < nq_; ++j) {
        const double* qj = q_.data() + std::size_t(j) * nq_;
        double s = 0.0;
        for (int a = 0; a < nq_; ++a) s += std::abs(qj[a]) * std::sqrt(std::abs(this_.m[a]));
        this_.ritz_mass[j] = s * s / (mu_[j] * mu_[j]);
    }
    measure_ = convergence_measure(in_round(), nq_, neq_, watched_, ordered_, previous_);
    previous_ = ordered_;
    if (observers_.eigenvalues) observers_.eigenvalues(iteration_, ordered_, measure_);
}

void Subspace::step()
{
    const std::vector<double> scaled = scale_eigenvectors(q_, mu_, nq_);
    std::vector<int> all_columns(static_cast<std::size_t>(nq_));
    std::iota(all_columns.begin(), all_columns.end(), 0);
    std::swap(x_, solved_);
    multiply_by_columns(y_.values(), neq_, nq_, scaled, all_columns, x_.values());
    pending_rhs_mass_ = this_.ritz_mass;
    solve_and_project();
}

VectorBlock Subspace::ritz_vectors(std::span<const int> modes) const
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

void Subspace::solve_for_grams()
{
    if (whole_grams_) return;
    VectorBlock basis = iteration_ == 1 ? unit_vectors() : x_;
    std::vector<int> all_columns(static_cast<std::size_t>(nq_));
    std::iota(all_columns.begin(), all_columns.end(), 0);
    VectorBlock z(neq_, nq_), x(neq_, nq_), y(neq_, nq_);
    multiply_by_columns(basis.values(), neq_, nq_, scale_eigenvectors(q_, mu_, nq_), all_columns, z.values());
    multiply_by_mass(z.values(), input_.mass, neq_, nq_, x.values());
    std::vector<double> k(packed_length(nq_)), m(packed_length(nq_));
    solve_and_project(x, y, k, m);
    next_ = ProjectedPencil{std::move(k), std::move(m), {}, {}, {}, this_.ritz_mass};
    whole_basis_ = std::move(basis);
    whole_solved_ = std::move(x);
    whole_grams_ = true;
}

RitzGrams Subspace::grams()
{
    const ProjectedPencil& p = whole_grams_ ? this_ : last_;
    const ProjectedPencil& n = whole_grams_ ? next_ : this_;
    const VectorBlock& p_solved = whole_grams_ ? whole_basis_ : solved_;
    const VectorBlock& n_solved = whole_grams_ ? whole_solved_ : x_;
    const int q = nq_;
    const SmallMatrix ks = unpack_packed(p.k, q), ms = unpack_packed(p.m, q);
    SmallMatrix qd(q), abs_qd(q);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            qd(i, j) = p.q[std::size_t(j) * q + i] / p.mu[j];
            abs_qd(i, j) = std::abs(qd(i, j));
        }
    RitzGrams g;
    g.kz = congruence(qd, ks);
    g.mz = congruence(qd, ms);
    g.g = unpack_packed(n.k, q);

    // Round-off of the projected entries: a solve is exact for K + dK, dK of the order of
    // product_round_off·|K|, which moves X'·Y by X'·dK·X; the right-hand sides and the dot
    // products by q eps and product_round_off of |X|'·|Y|, bounded through the masses
    // (Cauchy-Schwarz).
    const double rhs_round_off = product_round_off + q * eps;
    const auto solve_error = [&](const SmallMatrix& abs_k, std::span<const double> m_star,
                                 std::span<const double> rhs_mass) {
        SmallMatrix e(q);
        for (int a = 0; a < q; ++a)
            for (int b = 0; b < q; ++b) {
                const double dot = std::max(std::sqrt(std::abs(m_star[a]) * rhs_mass[b]),
                                            std::sqrt(std::abs(m_star[b]) * rhs_mass[a]));
                e(a, b) = product_round_off * abs_k(a, b) + rhs_round_off * dot;
            }
        return e;
    };
    SmallMatrix ek = solve_error(absolute_gram(p_solved), p.m, p.rhs_mass);
    SmallMatrix em(q);
    for (int a = 0; a < q; ++a)
        for (int b = 0; b < q; ++b) {
            em(a, b) = product_round_off * std::sqrt(std::abs(ms(a, a) * ms(b, b)));
            ek(a, b) += 4.0 * q * eps * std::abs(ks(a, b));
            em(a, b) += 4.0 * q * eps * std::abs(ms(a, b));
        }
    g.kz_error = congruence(abs_qd, ek);
    g.mz_error = congruence(abs_qd, em);
    g.g_error = solve_error(absolute_gram(n_solved), n.m, n.rhs_mass);
    return g;
}

double Subspace::count_round_off()
{
    // No less than the worst cancellation of the factorisation: a mode the subspace lacks may
    // sit where a pivot lost its digits to far stiffer terms beside it (a very stiff link).
    const double floor = 1e3 * eps + product_round_off * stiffness_.cancellation;
    if (stiffness_.absolute_row_sums.empty()) return floor;
    const int k = std::min(nfreq_ + 1, nq_);
    const std::vector<int> modes(order_.begin(), order_.begin() + k);
    const VectorBlock z = ritz_vectors(modes);
    const std::span<const double> rows = stiffness_.absolute_row_sums;
    double worst = 0.0;
    for (int j = 0; j < k; ++j) {
        const std::span<const double> column = z.column(j);
        double num_k = 0.0, num_m = 0.0;
        for (int r = 0; r < neq_; ++r) {
            num_k += rows[r] * column[r] * column[r];
            num_m += std::abs(input_.mass[r]) * column[r] * column[r];
        }
        // z'Kz from the projected stiffness and the eigenvector.
        const std::size_t c = std::size_t(modes[j]);
        double den = 0.0;
        for (int a = 0; a < nq_; ++a)
            for (int b = 0; b < nq_; ++b)
                den += this_.q[c * nq_ + a] * this_.k[packed_index(nq_, std::min(a, b), std::max(a, b))] *
                       this_.q[c * nq_ + b];
        // A vector without stiffness of its own: its value bounds nothing.
        if (!(den > 0.0)) return unbounded_round_off;
        worst = std::max(worst, (num_k + magnitude_of(mu_[modes[j]]) * num_m) / den);
    }
    return product_round_off * worst + floor;
}

void Subspace::finish(SubspaceResult& result) const
{
    result.iterations = iteration_;
    result.measure = measure_;
    result.mu.assign(ordered_.begin(), ordered_.begin() + nfreq_);
    const std::vector<int> modes(order_.begin(), order_.begin() + nfreq_);
    result.shapes = ritz_vectors(modes);
    unresolved_values(result);
    LargestComponents largest(nfreq_);
    largest.scan(result.shapes.values(), neq_);
    result.mode_factors = largest.mode_factors();
}

void Subspace::unresolved_values(SubspaceResult& result) const
{
    if (!positive_definite_ || !stiffness_.project_with_factors) return;
    bool any = false;
    for (int j = 0; j < nfreq_; ++j) {
        if (result.mu[j] > 0.0 && std::isfinite(result.mu[j])) continue;
        VectorBlock z(neq_, 1);
        std::ranges::copy(result.shapes.column(j), z.column(0).begin());
        std::vector<double> k(1, 0.0);
        stiffness_.project_with_factors(z, k);
        double m = 0.0;
        for (int r = 0; r < neq_; ++r) m += input_.mass[r] * z(r, 0) * z(r, 0);
        if (k[0] > 0.0 && m > 0.0) {
            result.mu[j] = m / k[0];
            any = true;
        }
    }
    if (!any) return;
    std::vector<int> order(static_cast<std::size_t>(nfreq_));
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](int a, int b) { return std::abs(result.mu[a]) > std::abs(result.mu[b]); });
    std::vector<double> mu(result.mu.size());
    VectorBlock shapes(neq_, nfreq_);
    for (int j = 0; j < nfreq_; ++j) {
        mu[j] = result.mu[order[j]];
        std::ranges::copy(result.shapes.column(order[j]), shapes.column(j).begin());
    }
    result.mu = std::move(mu);
    result.shapes = std::move(shapes);
}

bool Subspace::solve_projected_pencil()
{
    try {
        jacobi_generalized(k_star_, m_star_, q_, nq_, observers_.jacobi_sweep);
        mu_.assign(k_star_.begin(), k_star_.begin() + nq_);
        if (refine_projected_solution(this_.k, this_.m, nq_, q_, mu_)) return true;
    } catch (const SolverError& e) {
        // A zero mass at a base equation is the model's; anything else, round-off's.
        if (e.code() != jacobi_singular_pencil) throw;
        if (iteration_ == 1 && std::ranges::any_of(std::span(this_.m).first(std::size_t(nq_)),
                                                   [](double m) { return m == 0.0; }))
            throw;
        mu_.clear();
    }
    if (iteration_ == 1 && mu_.size() == std::size_t(nq_)) return true;
    std::fill(q_.begin(), q_.end(), 0.0);
    for (int i = 0; i < nq_; ++i) q_[std::size_t(i) * nq_ + i] = 1.0;
    mu_.assign(std::size_t(nq_), 0.0);
    for (int i = 0; i < nq_; ++i) mu_[i] = this_.k[i] != 0.0 ? this_.m[i] / this_.k[i] : 0.0;
    return refine_projected_solution(this_.k, this_.m, nq_, q_, mu_);
}

void Subspace::start_from(const VectorBlock& v)
{
    nq_ = v.columns();
    x_ = VectorBlock(neq_, nq_);
    y_ = VectorBlock(neq_, nq_);
    solved_ = VectorBlock(neq_, nq_);
    k_star_.assign(packed_length(nq_), 0.0);
    m_star_.assign(packed_length(nq_), 0.0);
    q_.assign(std::size_t(nq_) * nq_, 0.0);
    std::copy(v.values().begin(), v.values().end(), y_.values().begin());
    pending_rhs_mass_.assign(std::size_t(nq_), 0.0);
    for (int j = 0; j < nq_; ++j) {
        const std::span<const double> column = y_.column(j);
        for (int r = 0; r < neq_; ++r) pending_rhs_mass_[j] += std::abs(input_.mass[r]) * column[r] * column[r];
    }
    multiply_by_mass(y_.values(), input_.mass, neq_, nq_, x_.values());
    round_start_ = iteration_ + 1;
    solve_and_project();
}

void Subspace::solve_and_project()
{
    solve_and_project(x_, y_, k_star_, m_star_);
    ++iteration_;
}

void Subspace::solve_and_project(VectorBlock& x, VectorBlock& y, std::span<double> k_star,
                                 std::span<double> m_star) const
{
    std::copy(x.values().begin(), x.values().end(), y.values().begin());
    stiffness_.solve(x);
    if (factored_projection_) {
        stiffness_.project_with_factors(x, k_star);
    } else {
        std::fill(k_star.begin(), k_star.end(), 0.0);
        accumulate_packed_product(k_star, x.values(), y.values(), neq_, nq_);
    }
    multiply_by_mass(x.values(), input_.mass, neq_, nq_, y.values());
    std::fill(m_star.begin(), m_star.end(), 0.0);
    accumulate_packed_product(m_star, x.values(), y.values(), neq_, nq_);
}

SmallMatrix Subspace::absolute_gram(const VectorBlock& x) const
{
    std::vector<double> weighted(std::size_t(nq_), 0.0);
    const std::span<const double> rows = stiffness_.absolute_row_sums;
    for (int a = 0; a < nq_; ++a) {
        const std::span<const double> column = x.column(a);
        for (int r = 0; r < neq_; ++r) weighted[a] += rows[r] * column[r] * column[r];
    }
    SmallMatrix gram(nq_);
    for (int a = 0; a < nq_; ++a)
        for (int b = 0; b < nq_; ++b) gram(a, b) = std::sqrt(weighted[a] * weighted[b]);
    return gram;
}

CertifiedIteration::CertifiedIteration(Subspace& subspace, const SubspaceInput& input,
                                       const StiffnessAccess& stiffness, SubspaceResult& result)
    : subspace_(subspace), stiffness_(stiffness), result_(result), s_(input.settings),
      nfreq_(input.settings.frequencies), tolerance_band_(2.0 * input.settings.tolerance)
{
    // Lehmann's bounds need K positive definite and no negative mass; the counts alone then
    // certify what they can.
    lehmann_possible_ = !stiffness.absolute_row_sums.empty() && subspace.positive_definite();
}

void CertifiedIteration::advance()
{
    if (degenerate_ && restore()) return;
    subspace_.step();
}

namespace {

// A change measure at round-off: the values stand still.
constexpr double stalled_measure = 64 * std::numeric_limits<double>::epsilon();

}  // namespace

void CertifiedIteration::run()
{
    Outcome outcome = Outcome::last;
    Certificate c;
    // Passes of the iteration: one more after a restored basis or a missing value merged in.
    for (bool again = true; again;) {
        again = false;
        outcome = Outcome::last;
        for (;;) {
            subspace_.rayleigh_ritz();
            theta_ = subspace_.values();
            history_.push_back(theta_);
            if (subspace_.folded() || impossible_values()) {
                degenerate_ = true;
                break;
            }
            if (subspace_.size() == subspace_.equation_count()) {
                // The whole model: nothing to iterate, only its round-off to bound.
                whole_ = true;
                subspace_.solve_for_grams();
                refresh();
                c = evaluate();
                if (degenerate_) break;
                if (!c.all)
                    if (const std::optional<double> shift = shift_to_count(true)) {
                        count(*shift);
                        c = evaluate();
                    }
                if (c.all) outcome = Outcome::certified;
                break;
            }
            const bool first_step = subspace_.in_round() == 1;
            const bool at_limit = subspace_.in_round() >= s_.iteration_limit && !first_step;
            bool settled = subspace_.converged() && !first_step;
            if (subspace_.short_of_target() && !(settled && target_out_of_reach())) {
                // The wanted values have settled while the round still lacks the count it aims at:
                // a count where it would certify them, once a round.
                if (settled && !counted_this_round_ && !tried_in_round_ && !at_limit) {
                    refresh();
                    if (grams_)
                        if (const std::optional<double> shift = shift_to_count(false)) {
                            count(*shift);
                            tried_in_round_ = true;
                            c = evaluate();
                            if (c.all) {
                                outcome = Outcome::certified;
                                break;
                            }
                        }
                }
                settled = false;
            }
            if (first_step || !(settled || at_limit)) {
                advance();
                continue;
            }
            refresh();
            c = evaluate();
            if (degenerate_) break;
            // Round-off as large as the values themselves: no count or iteration can prove more.
            if (!c.all && delta_ >= useless_count_round_off) break;
            if (c.all) {
                outcome = Outcome::certified;
                break;
            }
            if (!counted_this_round_) {
                // Values that no longer move at all gain nothing from more iterations: count now.
                const bool stalled = subspace_.measure() <= stalled_measure;
                const std::optional<double> shift = shift_to_count(at_limit || stalled);
                if (!shift) {
                    const std::optional<int> i = hopeless_value(c);
                    if (!i) {
                        advance();
                        continue;
                    }
                    decisive(*i);
                    c = evaluate();
                    if (c.all) {
                        outcome = Outcome::certified;
                        break;
                    }
                    if (!c.any_wrong()) {
                        advance();
                        continue;
                    }
                } else {
                    // At the limit with no shift that would certify, or without Lehmann data, the count
                    // goes above the cluster of the last value.
                    const double sigma = *shift;
                    const std::int64_t counted = count(sigma);
                    counted_this_round_ = true;
                    c = evaluate();
                    // More eigenvalues below than values: the count under the last value by the band
                    // certifies the copies of it that the subspace cannot hold.
                    if (!c.all && counted > subspace_values_below(subspace_.ordered(), sigma)) {
                        const double under = theta_[std::size_t(nfreq_) - 1] / ((1.0 + band_) * (1.0 - delta_));
                        if (!band_counted(under)) {
                            band_shifts_.push_back(under);
                            decisive(nfreq_ - 1);
                            c = evaluate();
                        }
                    }
                    if (c.all) {
                        outcome = Outcome::certified;
                        break;
                    }
                }
            }
            // A value proven wrong opens a round. Values in question get decisive counts, at most two
            // a round; one left in question opens a round too.
            bool go_round = c.any_wrong();
            if (!go_round) {
                int spent = int(std::ranges::count_if(decided_, [&](const auto& d) { return d.first == rounds_; }));
                for (const int j : in_question(c)) {
                    if (spent >= 2) break;
                    if (decided(j)) continue;
                    decisive(j);
                    ++spent;
                    c = evaluate();
                    if (c.any_wrong() || c.all) break;
                }
                if (c.all) {
                    outcome = Outcome::certified;
                    break;
                }
                go_round = c.any_wrong() || !in_question(c).empty();
            }
            // A value proven wrong or in question that is still coming down fast enough to reach
            // its eigenvalue within the round is iterated on: fresh vectors would start it again.
            if (go_round && !at_limit && still_converging(c)) {
                questioned_ = true;
                advance();
                continue;
            }
            if (!go_round && !at_limit) {
                if (coarse_ || !grams_) break;
                // A value in question has come down past the shift that questioned it: once more a
                // round, a count where the vectors now at hand would certify.
                if (questioned_ && !recounted_) {
                    recounted_ = true;
                    if (const std::optional<CertifyingShift> shift =
                            certifying_shift(*grams_, theta_, nfreq_, band_, delta_)) {
                        count(shift->shift);
                        c = evaluate();
                        if (c.all) {
                            outcome = Outcome::certified;
                            break;
                        }
                        go_round = c.any_wrong() || !in_question(c).empty();
                    }
                }
            }
            if (!go_round && !at_limit) {
                if (const std::optional<int> i = hopeless_value(c)) {
                    decisive(*i);
                    c = evaluate();
                    if (c.all) {
                        outcome = Outcome::certified;
                        break;
                    }
                    go_round = c.any_wrong();
                }
                if (!go_round) {
                    advance();
                    continue;
                }
            }
            if (at_limit && !go_round) {
                // Nothing proven wrong or in question: decisive counts rather than a round.
                int spent = 0;
                for (int j = 0; j < nfreq_ && spent < 2; ++j) {
                    if (c.certified[std::size_t(j)] || c.wrong[std::size_t(j)] || decided(j)) continue;
                    decisive(j);
                    ++spent;
                    c = evaluate();
                    if (c.all || c.any_wrong()) break;
                }
                if (c.all) {
                    outcome = Outcome::certified;
                    break;
                }
                bool question = false;
                for (int j = 0; j < nfreq_; ++j) question = question || (!c.certified[std::size_t(j)] && is_in_question(j));
                go_round = c.any_wrong() || question;
                if (!go_round) break;
            }
            if (rounds_ == 0 && !subspace_.converged()) first_cut_ = true;
            if (rounds_ < eigen_recovery_rounds && !first_cut_ && open_round()) continue;
            break;
        }
        if (degenerate_ && restore()) {
            again = true;
            continue;
        }
        if (outcome == Outcome::last) {
            refresh();
            c = evaluate();
            last_counts(c);
            // A value proven wrong after rounds that settled: the counts bracket the eigenvalue it
            // stands for, which a search can supply.
            if (!c.all && c.any_wrong() && subspace_.converged() && !whole_ && search_missing(c)) again = true;
        }
    }
    if (c.all) count_copies();
    record(c);
}

SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers)
{
    SubspaceResult result;
    Subspace subspace(input, stiffness, observers);
    result.base_list = subspace.base_list();
    if (stiffness.count_below) {
        result.checked = true;
        CertifiedIteration(subspace, input, stiffness, result).run();
    } else {
        // Without counts the iteration runs to the change measure or the limit, unproven.
        for (;;) {
            subspace.rayleigh_ritz();
            if (!iteration_goes_on(subspace.measure(), input.settings.tolerance, subspace.in_round(),
                                   input.settings.iteration_limit, subspace.size(), subspace.equation_count()))
                break;
            subspace.step();
        }
    }
    result.converged = subspace.converged();
    subspace.finish(result);
    return result;
}

}  // namespace klt
