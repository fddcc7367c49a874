// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#include "solver/eigen_iteration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "job/solver_error.hpp"
#include "numeric/matrix.hpp"
#include "solver/eigen_certificate.hpp"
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
// Step of the shift off an eigenvalue that it hit exactly, and how often it is taken: down, so
// that a count placed to prove a value wrong still lies under it.
constexpr int sturm_shift_moves = 6;
// The round-off of a value that round-off alone may have made: finite, so that the band it
// widens to can still be printed, but beyond any value.
constexpr double unbounded_round_off = 1e30;
constexpr double eps = std::numeric_limits<double>::epsilon();
// Round-off of a product with K or M, or of a long dot product, relative to the same products
// of magnitudes.
constexpr double product_round_off = 8.0 * eps;
// A band finer than this is proven only as far as round-off allows: below it the band widens to
// what the bounds prove of values that they would certify with a thousandth of the round-off.
constexpr double widest_round_off_band = 1.0e-6;
constexpr double round_off_probe = 1.0e-3;

double magnitude_of(double mu) { return std::abs(1.0 / mu); }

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
constexpr std::uint64_t restore_seed = 0x5245535452414E4Full;
constexpr std::uint64_t search_seed = 0x5345415243484B4Cull;

// A vector that keeps less than this part of its size after the ones before it are taken out has
// lost its independence.
constexpr double independence_kept = 1.0e-4;

double m_dot(std::span<const double> a, std::span<const double> b, std::span<const double> mass)
{
    double s = 0.0;
    for (std::size_t r = 0; r < a.size(); ++r) s += a[r] * mass[r] * b[r];
    return s;
}

// Gram-Schmidt in the mass inner product, twice over; a column that keeps too little of itself
// is replaced by a pseudo-random vector and taken through again. Returns the columns replaced.
int m_orthonormalise(VectorBlock& v, std::span<const double> mass, std::uint64_t seed)
{
    PseudoRandom random(seed);
    int replaced = 0;
    for (int j = 0; j < v.columns(); ++j) {
        for (int attempt = 0;; ++attempt) {
            const std::span<double> column = v.column(j);
            const double before = std::sqrt(std::max(m_dot(column, column, mass), 0.0));
            for (int pass = 0; pass < 2; ++pass)
                for (int k = 0; k < j; ++k) {
                    const double c = m_dot(v.column(k), column, mass);
                    const std::span<const double> other = v.column(k);
                    for (std::size_t r = 0; r < column.size(); ++r) column[r] -= c * other[r];
                }
            const double after = std::sqrt(std::max(m_dot(column, column, mass), 0.0));
            if (after > independence_kept * before && after > 0.0 && std::isfinite(after)) {
                for (double& x : column) x /= after;
                break;
            }
            if (attempt == 3) break;
            ++replaced;
            for (double& x : column) x = random.next();
        }
    }
    return replaced;
}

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

SmallMatrix unpack(std::span<const double> packed, int n)
{
    SmallMatrix full(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) full(i, j) = full(j, i) = packed[packed_index(n, i, j)];
    return full;
}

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

// One solution of the projected pencil: K* and M* as projected (the Jacobi sweeps overwrite them
// and drop couplings below their threshold), its eigenvectors and values, and for the round-off
// bounds a bound on the diagonal of Zs'·|M|·Zs of its scaled Ritz vectors Zs = X·Q·diag(1/mu) and
// of the vectors whose solve made it.
struct ProjectedPencil {
    std::vector<double> k, m;
    std::vector<double> q, mu;
    std::vector<double> ritz_mass;
    std::vector<double> rhs_mass;
};

// The subspace of the iteration: its vectors, the projected pencil and the ordered values of the
// last Jacobi solution. x holds the right-hand sides before a solve and X = K⁻¹·Y after it; y keeps
// M·X for the next right-hand sides; solved keeps the X of the solution before.
class Subspace {
public:
    Subspace(const SubspaceInput& input, const StiffnessAccess& stiffness, const SubspaceObservers& observers)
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
        x_ = VectorBlock(neq_, nq_);
        y_ = VectorBlock(neq_, nq_);
        solved_ = VectorBlock(neq_, nq_);
        start_mass_vectors(m_star_, input.mass, neq_, 0, equations_, y_.values());
        pending_rhs_mass_.assign(std::size_t(nq_), 0.0);
        for (int j = 0; j < nq_; ++j)
            if (equations_[j] > 0) {
                x_(equations_[j] - 1, j) = 1.0;
                pending_rhs_mass_[j] = std::abs(input.mass[std::size_t(equations_[j]) - 1]);
            }
    }

    const std::vector<BaseEntry>& base_list() const { return base_list_; }
    std::span<const double> ordered() const { return ordered_; }
    int size() const { return nq_; }
    int equation_count() const { return neq_; }
    int iteration() const { return iteration_; }
    int in_round() const { return iteration_ - round_start_ + 1; }
    double measure() const { return measure_; }
    bool converged() const { return measure_ <= s_.tolerance; }

    // |lambda| of every subspace value, ascending.
    std::vector<double> values() const
    {
        std::vector<double> v(ordered_.size());
        std::ranges::transform(ordered_, v.begin(), magnitude_of);
        return v;
    }

    // The Jacobi solution of the projected pencil and the convergence measure of this iteration.
    void rayleigh_ritz()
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

    // The next iteration's solve and projection: Y = (M·X)·Q·diag(1/mu) keeps converged vectors at
    // their size.
    void step()
    {
        const std::vector<double> scaled = scale_eigenvectors(q_, mu_, nq_);
        std::vector<int> all_columns(static_cast<std::size_t>(nq_));
        std::iota(all_columns.begin(), all_columns.end(), 0);
        std::swap(x_, solved_);
        multiply_by_columns(y_.values(), neq_, nq_, scaled, all_columns, x_.values());
        pending_rhs_mass_ = this_.ritz_mass;
        solve_and_project();
    }

    bool folded() const { return folded_; }

    // A subspace of only the wanted modes gains one place for a fresh vector when the model has
    // more equations with mass.
    bool room_for_one_more() const { return nq_ == nfreq_ && nq_ < std::min(neq_, mass_order_); }

    // Starts recovery round `round` towards a count of eigenvalues below its shift (none when the
    // count is 0): the wanted modes as found, then fixed pseudo-random vectors in every other place.
    // False when no place is free.
    bool open_round(int round, const EigenvalueCount& towards)
    {
        const std::vector<int> wanted(order_.begin(), order_.begin() + nfreq_);
        const VectorBlock kept = ritz_vectors(wanted);
        if (room_for_one_more()) ++nq_;
        if (nq_ == nfreq_) return false;
        VectorBlock start(neq_, nq_);
        std::copy(kept.values().begin(), kept.values().end(), start.values().begin());
        PseudoRandom random(recovery_seed + std::uint64_t(round));
        for (int j = nfreq_; j < nq_; ++j)
            for (double& v : start.column(j)) v = random.next();
        // Every value the count puts below the shift must settle, not only the wanted ones.
        const std::int64_t count = towards.count;
        watched_ = int(std::clamp<std::int64_t>(count, nfreq_, nq_));
        // A copy settles from above: the round goes on until the subspace holds the count below the
        // shift it was counted at.
        target_ = count > 0 && count <= nq_ ? towards : EigenvalueCount{};
        start_from(start);
        return true;
    }

    // Vectors of K - sigma·M found by inverse iteration from fixed pseudo-random vectors, each step
    // M-orthonormalised so that copies stay apart.
    VectorBlock inverse_iteration(const std::function<void(VectorBlock&)>& solver, int copies, int steps, int seed) const
    {
        VectorBlock v(neq_, copies), w(neq_, copies);
        PseudoRandom random(search_seed + std::uint64_t(seed));
        for (double& x : v.values()) x = random.next();
        m_orthonormalise(v, input_.mass, search_seed + std::uint64_t(seed));
        for (int step = 0; step < steps; ++step) {
            multiply_by_mass(v.values(), input_.mass, neq_, copies, w.values());
            solver(w);
            std::swap(v, w);
            m_orthonormalise(v, input_.mass, search_seed + std::uint64_t(seed) + std::uint64_t(step) + 1);
        }
        return v;
    }

    // Takes vectors found apart from the iteration into the subspace in place of its highest Ritz
    // vectors, and goes on from there: the next Rayleigh-Ritz step merges them.
    void merge(const VectorBlock& found)
    {
        const int m = std::min(found.columns(), nq_ - 1);
        const std::vector<int> kept_modes(order_.begin(), order_.begin() + (nq_ - m));
        const VectorBlock kept = ritz_vectors(kept_modes);
        VectorBlock start(neq_, nq_);
        std::copy(kept.values().begin(), kept.values().end(), start.values().begin());
        for (int j = 0; j < m; ++j) {
            const std::span<const double> from = found.column(j);
            std::copy(from.begin(), from.end(), start.column(nq_ - m + j).begin());
        }
        m_orthonormalise(start, input_.mass, search_seed);
        target_ = {};
        start_from(start);
    }

    // Starts again from the solved vectors when they have lost their independence (round-off of a
    // very stiff model folds one onto another): M-orthonormalised in the order of the values they
    // were solved from, each that kept less than a ten-thousandth of its size replaced by a fixed
    // pseudo-random vector. Returns how many were replaced.
    int restore(int attempt)
    {
        VectorBlock start(neq_, nq_);
        if (iteration_ == 1) {
            for (int j = 0; j < nq_; ++j)
                if (equations_[j] > 0) start(equations_[j] - 1, j) = 1.0;
        } else {
            for (int j = 0; j < nq_; ++j) {
                const std::span<const double> from = x_.column(solved_order_[std::size_t(j)]);
                std::copy(from.begin(), from.end(), start.column(j).begin());
            }
        }
        const int replaced = m_orthonormalise(start, input_.mass, restore_seed + std::uint64_t(attempt));
        // From here on the projected stiffness comes from the factors, whose pivots keep it positive
        // where the solves' round-off need not.
        factored_projection_ = bool(stiffness_.project_with_factors);
        start_from(start);
        return replaced;
    }

    // A round that holds fewer values below the shift it aims at than were counted there.
    bool short_of_target() const
    {
        return target_.count > 0 && subspace_values_below(ordered_, target_.shift) < target_.count;
    }
    const EigenvalueCount& target() const { return target_; }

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

    // Whether the Lehmann data of the solution before this one is at hand: it was solved in this
    // round, and the products with |K| that bound the round-off can be formed.
    bool has_grams() const
    {
        return (in_round() >= 2 || whole_grams_) && !stiffness_.absolute_row_sums.empty();
    }

    // A subspace as large as the model holds its eigenvalues but for round-off: one solve more,
    // from the scaled Ritz vectors, gives the Gram matrices that bound it, without another
    // iteration.
    void solve_for_grams()
    {
        if (whole_grams_) return;
        VectorBlock basis(neq_, nq_);
        if (iteration_ == 1) {
            for (int j = 0; j < nq_; ++j)
                if (equations_[j] > 0) basis(equations_[j] - 1, j) = 1.0;
        } else {
            basis = x_;
        }
        std::vector<int> all_columns(static_cast<std::size_t>(nq_));
        std::iota(all_columns.begin(), all_columns.end(), 0);
        VectorBlock z(neq_, nq_), y(neq_, nq_);
        multiply_by_columns(basis.values(), neq_, nq_, scale_eigenvectors(q_, mu_, nq_), all_columns, z.values());
        multiply_by_mass(z.values(), input_.mass, neq_, nq_, y.values());
        VectorBlock x = y;
        stiffness_.solve(x);
        std::vector<double> k(packed_length(nq_), 0.0), m(packed_length(nq_), 0.0);
        accumulate_packed_product(k, x.values(), y.values(), neq_, nq_);
        if (factored_projection_) stiffness_.project_with_factors(x, k);
        multiply_by_mass(x.values(), input_.mass, neq_, nq_, y.values());
        accumulate_packed_product(m, x.values(), y.values(), neq_, nq_);
        next_ = ProjectedPencil{std::move(k), std::move(m), {}, {}, {}, this_.ritz_mass};
        whole_basis_ = std::move(basis);
        whole_solved_ = std::move(x);
        whole_grams_ = true;
    }

    // The Gram matrices of the scaled Ritz vectors of the solution before this one, whose solve
    // made this pencil: Z'KZ and Z'MZ from the projected pencil, G from this one's K*. Their
    // round-off bounds come from the products with |K| of the solved vectors of both solutions.
    RitzGrams grams()
    {
        const ProjectedPencil& p = whole_grams_ ? this_ : last_;
        const ProjectedPencil& n = whole_grams_ ? next_ : this_;
        const VectorBlock& p_solved = whole_grams_ ? whole_basis_ : solved_;
        const VectorBlock& n_solved = whole_grams_ ? whole_solved_ : x_;
        const int q = nq_;
        const SmallMatrix ks = unpack(p.k, q), ms = unpack(p.m, q);
        SmallMatrix qd(q), abs_qd(q);
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < q; ++j) {
                qd(i, j) = p.q[std::size_t(j) * q + i] / p.mu[j];
                abs_qd(i, j) = std::abs(qd(i, j));
            }
        RitzGrams g;
        g.kz = congruence(qd, ks);
        g.mz = congruence(qd, ms);
        g.g = unpack(n.k, q);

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

    // Relative round-off of a count's shift: how far the factorisation of K - s·M may move the
    // eigenvalues of the Ritz vectors up to NFREQ + 1, 8 eps (|z|'|K||z| + lambda |z|'|M||z|) /
    // z'Kz (|z|'|K||z| bounded through the row sums), and never below 1e3 eps.
    double count_round_off()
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

    // The wanted values, their shapes and mode factors.
    void finish(SubspaceResult& result) const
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

private:
    // A value the projected pencil cannot resolve beside far larger ones may come out at or below
    // zero on a positive definite model: each such is the Rayleigh quotient of its vector instead,
    // with the stiffness from the factors, and the modes are ordered again.
    void unresolved_values(SubspaceResult& result) const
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

    // The Jacobi solution of the projected pencil, refined to its own precision; from the pencil
    // itself when the rotations fail on solved vectors. False when the solved vectors have lost
    // their independence: the values are then no Ritz values.
    bool solve_projected_pencil()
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

    // The next solve starts from these vectors, one a place: right-hand sides M·v, and a new round
    // of the change measure.
    void start_from(const VectorBlock& v)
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

    // X = K⁻¹·Y, then K* = Xᵀ·K·X = Xᵀ·Y and M* = Xᵀ·(M·X).
    void solve_and_project()
    {
        std::copy(x_.values().begin(), x_.values().end(), y_.values().begin());
        stiffness_.solve(x_);
        ++iteration_;
        std::fill(k_star_.begin(), k_star_.end(), 0.0);
        accumulate_packed_product(k_star_, x_.values(), y_.values(), neq_, nq_);
        if (factored_projection_) stiffness_.project_with_factors(x_, k_star_);
        multiply_by_mass(x_.values(), input_.mass, neq_, nq_, y_.values());
        std::fill(m_star_.begin(), m_star_.end(), 0.0);
        accumulate_packed_product(m_star_, x_.values(), y_.values(), neq_, nq_);
    }

    // A bound on |X|'·|K|·|X| of solved vectors: |x_a|'·|K|·|x_b| <= sqrt(R_a R_b) with
    // R_a = sum of r_i x_ai², r the row sums of |K| (Cauchy-Schwarz with the weights |K_ij|).
    SmallMatrix absolute_gram(const VectorBlock& x) const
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

    const SubspaceInput& input_;
    const StiffnessAccess& stiffness_;
    const SubspaceObservers& observers_;
    const EigenSettings& s_;
    int neq_;
    int nq_;
    int nfreq_;
    int mass_order_;  // equations with mass
    bool positive_definite_;  // K with positive pivots, no negative mass
    std::vector<BaseEntry> base_list_;
    std::vector<int> equations_;
    std::vector<double> k_star_, m_star_, q_;
    VectorBlock x_, y_, solved_;
    std::vector<double> mu_, ordered_, previous_;
    std::vector<int> order_;
    bool folded_ = false;            // the last solved vectors had lost their independence
    bool factored_projection_ = false;  // K* from the factors, after a basis had to be restored
    // A whole-model subspace: the solve that bounds its round-off, from its basis.
    bool whole_grams_ = false;
    ProjectedPencil next_;
    VectorBlock whole_basis_, whole_solved_;
    std::vector<int> solved_order_;  // the order of the solution the current vectors were solved from
    ProjectedPencil this_, last_;
    std::vector<double> pending_rhs_mass_;
    int iteration_ = 1;
    int round_start_ = 1;  // the iteration whose Jacobi solution opens the round
    int watched_;          // values the convergence measure follows
    EigenvalueCount target_;  // in a recovery round: the count the subspace must reach below the shift
    double measure_ = 0.0;
};

// The iteration and the proof of its values, each step as the guide tells it.
class CertifiedIteration {
public:
    CertifiedIteration(Subspace& subspace, const SubspaceInput& input, const StiffnessAccess& stiffness,
                       SubspaceResult& result)
        : subspace_(subspace), stiffness_(stiffness), result_(result), s_(input.settings),
          nfreq_(input.settings.frequencies), tolerance_band_(2.0 * input.settings.tolerance)
    {
        // Lehmann's bounds need K positive definite and no negative mass; the counts alone then
        // certify what they can.
        positive_definite_ = stiffness.negative_pivots == 0 &&
                             std::ranges::none_of(input.mass, [](double m) { return m < 0.0; });
        lehmann_possible_ = !stiffness.absolute_row_sums.empty() && positive_definite_;
    }

    void run();

private:
    enum class Outcome { certified, last };

    // The bounds of this iteration: Lehmann data, the round-off of a count and the band.
    void refresh()
    {
        if (refreshed_ == subspace_.iteration()) return;
        refreshed_ = subspace_.iteration();
        grams_.reset();
        if (lehmann_possible_ && subspace_.has_grams()) grams_ = subspace_.grams();
        delta_ = subspace_.count_round_off();
        // Where counts cannot be told apart within a quarter of the band, the band widens.
        proof_band_ = std::max(tolerance_band_, 4.0 * delta_);
        band_ = std::max(proof_band_, widened_);
        coarse_ = band_ > tolerance_band_;
    }

    // The certificate at the band; values that only round-off keeps from it widen the band to
    // what is proven of them, where the band is finer than widest_round_off_band. A widened band
    // certifies more, but proves values wrong only as the band before it would.
    Certificate evaluate()
    {
        if (contradicted()) {
            // A basis folded by round-off proves nothing until it is restored.
            degenerate_ = true;
            Certificate none;
            none.lower.assign(std::size_t(nfreq_), 0.0);
            none.certified.assign(std::size_t(nfreq_), 0);
            none.wrong.assign(std::size_t(nfreq_), 0);
            return none;
        }
        const RitzGrams* grams = grams_ ? &*grams_ : nullptr;
        const Certificate proof = evaluate_certificate(theta_, grams, facts_, nfreq_, proof_band_, delta_);
        const auto at_band = [&] {
            if (band_ == proof_band_) return proof;
            Certificate c = evaluate_certificate(theta_, grams, facts_, nfreq_, band_, delta_);
            for (std::size_t r = 0; r < c.wrong.size(); ++r) c.wrong[r] = proof.wrong[r] && !c.certified[r];
            return c;
        };
        Certificate c = at_band();
        if (!c.all && grams && band_ < widest_round_off_band) {
            const Certificate probe =
                evaluate_certificate(theta_, grams, facts_, nfreq_, band_, delta_, round_off_probe);
            double widest = band_;
            for (std::size_t r = 0; r < std::size_t(nfreq_); ++r) {
                if (c.certified[r] || !probe.certified[r] || !(c.lower[r] > 0.0)) continue;
                const double proven = (theta_[r] / c.lower[r] - 1.0) * (1.0 + 1e-9);
                if (proven <= widest_round_off_band) widest = std::max(widest, proven);
            }
            if (widest > band_) {
                widened_ = band_ = widest;
                coarse_ = true;
                c = at_band();
            }
        }
        return c;
    }

    // More subspace values below a count's shift than the count: in exact arithmetic a value never
    // lies below the eigenvalue of its rank, so the basis has degenerated.
    bool contradicted() const
    {
        for (const EigenvalueCount& f : facts_) {
            const auto below = std::count_if(theta_.begin(), theta_.end(),
                                             [&](double t) { return t < f.shift * (1.0 - delta_); });
            if (below > f.count) return true;
        }
        return false;
    }

    // Values the subspace cannot hold on a positive definite model: below zero, or not finite.
    bool impossible_values() const
    {
        if (!positive_definite_) return false;
        return std::ranges::any_of(subspace_.ordered(), [](double mu) { return !(mu >= 0.0) || !std::isfinite(mu); });
    }

    // A count of eigenvalues below sigma; a shift that hits an eigenvalue moves down a little. A
    // shift counted before is not counted again.
    std::int64_t count(double sigma)
    {
        // Where round-off may move an eigenvalue as far as its own size, a count tells nothing of
        // the model on the cards, and its line would say what may not be so.
        if (delta_ >= useless_count_round_off) return -1;
        // A shift the report would print like one counted before is not counted again.
        const double near = printed_shift(sigma);
        for (std::size_t i = 0; i < facts_.size(); ++i)
            if (facts_[i].shift == sigma || result_.counts[i].shift == near) return (last_fact_ = facts_[i]).count;
        for (int move = 0; move <= sturm_shift_moves; ++move) {
            std::optional<std::int64_t> counted = count_at(sigma);
            if (counted) {
                // The line the report prints must hold at its eight figures: where the count's own
                // facts cannot show that it does, the count is made at the printed shift itself.
                std::optional<double> shown = printed_line(sigma, *counted);
                if (!shown) {
                    sigma = printed_shift(sigma, Rounding::down);
                    for (std::size_t i = 0; i < facts_.size(); ++i)
                        if (result_.counts[i].shift == sigma) return (last_fact_ = facts_[i]).count;
                    counted = count_at(sigma);
                    shown = sigma;
                }
                if (counted) {
                    result_.counts.push_back({*shown, *counted, subspace_values_below(subspace_.ordered(), *shown)});
                    facts_.push_back({sigma, *counted});
                    last_fact_ = facts_.back();
                    return *counted;
                }
            }
            // On an eigenvalue: down to the next printed shift, so that a count placed to prove a
            // value wrong still lies under it.
            sigma = printed_shift_below(sigma);
            for (std::size_t i = 0; i < facts_.size(); ++i)
                if (result_.counts[i].shift == sigma) return (last_fact_ = facts_[i]).count;
        }
        // A shift that meets a zero pivot wherever it moves tells nothing; the model is not at fault.
        return -1;
    }

    // Eigenvalues below sigma (by |lambda| when K has negative pivots); empty on a zero pivot.
    std::optional<std::int64_t> count_at(double sigma) const
    {
        std::optional<std::int64_t> count = stiffness_.count_below(sigma);
        if (count && stiffness_.negative_pivots > 0) {
            const std::optional<std::int64_t> below = stiffness_.count_below(-sigma);
            count = below ? std::optional(*count - *below) : std::nullopt;
        }
        return count;
    }

    // The printed shift at which `count` eigenvalues lie below too, as far as the facts show: the
    // nearest, else the one on the other side; empty when neither is shown. Below sigma it holds
    // when the count-th eigenvalue lies under it (no eigenvalue at all, a count at or under it
    // with as many, or the count-th value of the subspace under it, by interlacing); above sigma
    // when a count at or over it has no more.
    std::optional<double> printed_line(double sigma, std::int64_t count) const
    {
        const double near = printed_shift(sigma);
        if (near == sigma) return near;
        const auto holds = [&](double p) {
            if (p < sigma) {
                if (count == 0) return true;
                if (!degenerate_ && std::size_t(count) <= theta_.size() &&
                    theta_[std::size_t(count) - 1] * (1.0 + delta_) < p)
                    return true;
                return std::ranges::any_of(facts_, [&](const EigenvalueCount& f) { return f.shift <= p && f.count >= count; });
            }
            return std::ranges::any_of(facts_, [&](const EigenvalueCount& f) { return f.shift >= p && f.count <= count; });
        };
        if (holds(near)) return near;
        const double other = printed_shift(sigma, near > sigma ? Rounding::down : Rounding::up);
        if (holds(other)) return other;
        return std::nullopt;
    }

    // The next iteration, or a restored basis when the last one had degenerated.
    void advance()
    {
        if (degenerate_) {
            degenerate_ = false;
            if (restore()) return;
        }
        subspace_.step();
    }

    // Starts again from the restored basis, within the same recovery round; false once the
    // restorations are spent.
    bool restore()
    {
        degenerate_ = false;
        if (restorations_ == most_restorations) {
            unrestored_ = true;
            return false;
        }
        ++restorations_;
        subspace_.restore(restorations_);
        new_round_state();
        return true;
    }

    bool decided(int value) const { return std::ranges::count(decided_, std::pair{rounds_, value}) > 0; }

    // The count that settles value i: below theta_i by the band, it certifies it when no more
    // eigenvalues lie below than values under i.
    void decisive(int i)
    {
        decided_.emplace_back(rounds_, i);
        if (delta_ < useless_count_round_off) count(theta_[std::size_t(i)] / ((1.0 + band_) * (1.0 - delta_)));
    }

    // The values a count puts in question: not certified, and an eigenvalue of their rank lies
    // below a shift at or under them.
    std::vector<int> in_question(const Certificate& c) const
    {
        std::vector<int> values;
        for (int j = 0; j < nfreq_; ++j)
            if (!c.certified[std::size_t(j)] && is_in_question(j)) values.push_back(j);
        return values;
    }
    bool is_in_question(int j) const
    {
        return std::ranges::any_of(facts_, [&](const EigenvalueCount& f) {
            return j < f.count && theta_[std::size_t(j)] >= f.shift;
        });
    }

    // How subspace value j comes down over the last three iterations of the round: its last
    // relative step and the ratio of that step to the one before. The first iteration of a round
    // starts from pseudo-random vectors and says nothing of a rate.
    struct Descent {
        double step = 0;
        double rate = 0;
        bool moving() const { return step > 0.0; }
        bool settling() const { return moving() && rate > 0.0 && rate < 1.0; }
        // Aitken's estimate of the relative way left, and the iterations until what is left
        // falls to `close`; for a settling value.
        double left() const { return step * rate / (1.0 - rate); }
        double iterations_to(double close) const { return std::log(close / left()) / std::log(rate); }
    };
    std::optional<Descent> descent(std::size_t j) const
    {
        if (history_.size() < 4) return std::nullopt;
        const double h0 = history_[history_.size() - 3][j], h1 = history_[history_.size() - 2][j], h2 = history_.back()[j];
        const double d1 = h1 / h2 - 1.0, d0 = h0 / h1 - 1.0;
        if (!std::isfinite(d1) || !std::isfinite(d0)) return std::nullopt;
        return Descent{d1, d0 > 0.0 ? d1 / d0 : 0.0};
    }

    // The first uncertified value that, at the rate it comes down, cannot settle within a quarter
    // of the band before the round ends.
    std::optional<int> hopeless_value(const Certificate& c) const
    {
        const int left = s_.iteration_limit - subspace_.in_round();
        for (int i = 0; i < nfreq_; ++i) {
            if (c.certified[std::size_t(i)] || decided(i)) continue;
            const std::optional<Descent> d = descent(std::size_t(i));
            if (!d || !d->moving() || !(d->rate > 0.0)) continue;
            if (d->rate >= 1.0) return i;
            if (d->left() > band_ / 4.0 && d->iterations_to(band_ / 4.0) > left) return i;
        }
        return std::nullopt;
    }

    // Every value proven wrong or in question comes down at a rate that still moves it by more
    // than a quarter of the band, and would bring it that close to its limit before the round ends.
    bool still_converging(const Certificate& c) const
    {
        const int left = s_.iteration_limit - subspace_.in_round();
        bool any = false;
        for (int j = 0; j < nfreq_; ++j) {
            if (c.certified[std::size_t(j)] || !(c.wrong[std::size_t(j)] || is_in_question(j))) continue;
            any = true;
            const std::optional<Descent> d = descent(std::size_t(j));
            if (!d || !d->settling() || d->left() <= band_ / 4.0 || d->iterations_to(band_ / 4.0) > left) return false;
        }
        return any;
    }

    // The value that must still come below the shift the round aims at does not move towards it:
    // at the rate it comes down it stays above.
    bool target_out_of_reach() const
    {
        const EigenvalueCount& target = subspace_.target();
        const std::optional<Descent> d = descent(std::size_t(target.count) - 1);
        if (!d) return false;
        if (!d->moving()) return true;
        return d->settling() && history_.back()[std::size_t(target.count) - 1] / (1.0 + d->left()) > target.shift;
    }

    // Opens the next recovery round towards the largest count the subspace can hold that finds
    // values lacking (else the smallest such count). False when no round can open.
    bool open_round()
    {
        std::vector<EigenvalueCount> lacking;
        for (const EigenvalueCount& f : facts_)
            if (f.count > subspace_values_below(subspace_.ordered(), f.shift)) lacking.push_back(f);
        const int room = subspace_.size() + (subspace_.room_for_one_more() ? 1 : 0);
        const auto key = [](const EigenvalueCount& f) { return std::pair{f.count, f.shift}; };
        EigenvalueCount towards{};
        bool reachable = false;
        for (const EigenvalueCount& f : lacking)
            if (f.count <= room && (!reachable || key(f) > key(towards))) {
                towards = f;
                reachable = true;
            }
        if (!reachable && !lacking.empty()) towards = *std::ranges::min_element(lacking, {}, key);
        if (rounds_ == 0) first_pass_.assign(subspace_.ordered().begin(), subspace_.ordered().end());
        if (!subspace_.open_round(rounds_ + 1, towards)) return false;
        ++rounds_;
        counted_this_round_ = false;
        tried_in_round_ = false;
        round_facts_ = facts_.size();
        questioned_ = false;
        recounted_ = false;
        history_.clear();
        return true;
    }

    // Where to count: where the Lehmann bounds would certify the wanted values if the count
    // matched the subspace. Failing that, where the gap above the wanted values is widest, once
    // the round is at its limit or below the widest band, where round-off may be what keeps every
    // shift from certifying (without Lehmann data, at once).
    std::optional<double> shift_to_count(bool at_limit)
    {
        if (grams_) {
            if (const std::optional<CertifyingShift> shift =
                    certifying_shift(*grams_, values_ahead(), nfreq_, band_, delta_)) {
                if (shift->kind == ShiftKind::band) {
                    decided_.emplace_back(rounds_, nfreq_ - 1);
                    band_shifts_.push_back(shift->shift);
                }
                return shift->shift;
            }
        }
        if (at_limit || !grams_ || band_ < widest_round_off_band) return widest_shift();
        return std::nullopt;
    }

    // The subspace values, those past the wanted ones that are still coming down taken where they
    // are going: a count placed half way to the next value then still lies below its eigenvalue.
    std::vector<double> values_ahead() const
    {
        std::vector<double> ahead = theta_;
        for (std::size_t j = std::size_t(nfreq_); j < ahead.size(); ++j)
            if (const std::optional<Descent> d = descent(j); d && d->settling())
                ahead[j] = std::max(ahead[j] / (1.0 + d->left()), ahead[j - 1]);
        return ahead;
    }

    // Half way from the last value within the band of the last wanted one to the next value.
    double widest_shift() const
    {
        std::size_t e = std::size_t(nfreq_) - 1;
        while (e + 1 < theta_.size() && theta_[e + 1] <= theta_[std::size_t(nfreq_) - 1] * (1.0 + band_)) ++e;
        return e + 1 < theta_.size() ? theta_[e] + 0.5 * (theta_[e + 1] - theta_[e])
                                     : theta_[e] * (1.0 + std::max(0.5, 4.0 * band_));
    }

    bool band_counted(double shift) const
    {
        return std::ranges::any_of(band_shifts_, [&](double s) { return std::abs(s / shift - 1.0) <= 1e-8; });
    }

    // After a round that ended unproven: counts for the values still open, at most three, those in
    // question first (the highest first), each where it may prove the value wrong and where it
    // may certify it.
    void last_counts(Certificate& c);

    void count_copies();
    void record(const Certificate& c);
    // Brackets the lowest value proven wrong by bisection with counts and takes the vectors of
    // that bracket by inverse iteration into the subspace; false when it cannot.
    bool search_missing(const Certificate& c);
    VectorBlock inverse_iteration(const std::function<void(VectorBlock&)>& solver, int copies, int seed);

    // A new round of the change measure from another basis, within the same recovery round.
    void new_round_state()
    {
        counted_this_round_ = false;
        tried_in_round_ = false;
        questioned_ = false;
        recounted_ = false;
        round_facts_ = facts_.size();
        history_.clear();
    }

    Subspace& subspace_;
    const StiffnessAccess& stiffness_;
    SubspaceResult& result_;
    const EigenSettings& s_;
    int nfreq_;
    double tolerance_band_;
    bool lehmann_possible_ = false;
    bool positive_definite_ = false;  // K positive definite, no negative mass

    std::vector<double> theta_;          // |lambda| of the subspace, ascending
    std::vector<EigenvalueCount> facts_;
    EigenvalueCount last_fact_;          // the fact the last count gave
    std::size_t round_facts_ = 0;        // the first count of this round
    std::optional<RitzGrams> grams_;
    double delta_ = 0;
    double proof_band_ = 0;  // twice the tolerance, or four times the round-off of a count
    double band_ = 0;        // the same, or wider where round-off keeps the bounds from it
    double widened_ = 0;
    bool coarse_ = false;
    int refreshed_ = 0;

    int rounds_ = 0;
    bool whole_ = false;       // the subspace is as large as the model
    bool first_cut_ = false;   // the first pass ended at its limit short of the tolerance
    bool degenerate_ = false;  // the basis has degenerated: restore it before anything else
    bool unrestored_ = false;  // ... and the restorations were spent
    int restorations_ = 0;
    static constexpr int most_restorations = 4;
    int searches_ = 0;
    static constexpr int most_searches = 8;
    bool counted_this_round_ = false;
    bool tried_in_round_ = false;
    bool questioned_ = false;  // a value was in question while it came down
    bool recounted_ = false;   // the count after it came down was made
    std::vector<std::pair<int, int>> decided_;  // (round, value) given a decisive count
    std::vector<double> band_shifts_;
    std::vector<std::vector<double>> history_;  // the values of each iteration of the round
    std::vector<double> first_pass_;
};

void CertifiedIteration::run()
{
    Outcome outcome = Outcome::last;
    Certificate c;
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
            const std::optional<double> shift = shift_to_count(at_limit);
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
                if (!c.all && counted > subspace_values_below(subspace_.ordered(), sigma) &&
                    delta_ < useless_count_round_off) {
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

bool CertifiedIteration::search_missing(const Certificate& c)
{
    if (searches_ == most_searches || !stiffness_.shifted_solver || delta_ >= useless_count_round_off) return false;
    const auto wrong = std::ranges::find(c.wrong, char(1));
    if (wrong == c.wrong.end()) return false;
    const std::int64_t rank = std::int64_t(wrong - c.wrong.begin()) + 1;
    // The bracket of eigenvalue `rank` the counts give: [a, b), with ca and cb below its ends.
    double a = 0.0, b = std::numeric_limits<double>::infinity();
    std::int64_t ca = rank - 1, cb = 0;
    for (const EigenvalueCount& f : facts_) {
        if (f.count >= rank && f.shift < b) {
            b = f.shift;
            cb = f.count;
        }
        if (f.count < rank && f.shift > a) {
            a = f.shift;
            ca = f.count;
        }
    }
    if (!std::isfinite(b) || !(b > a)) return false;
    if (!(a > 0.0)) a = std::min(c.lower[std::size_t(rank) - 1], 0.5 * b);
    // Bisection, one count a step, until the bracket lies within the band.
    for (int step = 0; step < 64 && b > a * (1.0 + 0.5 * band_); ++step) {
        const double t = a > 0.0 ? std::sqrt(a * b) : 0.5 * b;
        if (count(t) < 0) break;
        const EigenvalueCount& f = last_fact_;
        if (!(f.shift > a && f.shift < b)) break;
        if (f.count >= rank) {
            b = f.shift;
            cb = f.count;
        } else {
            a = f.shift;
            ca = f.count;
        }
    }
    // Inverse iteration at the middle of the bracket, one start vector for each eigenvalue in it.
    const int copies = int(std::clamp<std::int64_t>(cb - ca, 1, std::int64_t(subspace_.size()) - 1));
    if (copies < 1) return false;
    double sigma = 0.5 * (a + b);
    std::function<void(VectorBlock&)> solver;
    for (int move = 0; move < 4 && !solver; ++move, sigma *= 1.0 - 1e-9) solver = stiffness_.shifted_solver(sigma);
    if (!solver) return false;
    ++searches_;
    subspace_.merge(inverse_iteration(solver, copies, searches_));
    new_round_state();
    return true;
}

VectorBlock CertifiedIteration::inverse_iteration(const std::function<void(VectorBlock&)>& solver, int copies, int seed)
{
    constexpr int steps = 3;
    return subspace_.inverse_iteration(solver, copies, steps, seed);
}

void CertifiedIteration::count_copies()
{
    // A whole-model subspace holds every copy itself.
    if (whole_) return;
    // The subspace is full of values within the band of the last one, a count above it found
    // eigenvalues the subspace lacks, or this round made no count above it: how many eigenvalues
    // are copies of the last value, within the band above it, takes a count of its own.
    const double last = theta_[std::size_t(nfreq_) - 1];
    const double band_top = last * (1.0 + band_);
    bool copies = theta_.back() <= band_top, above = false;
    for (std::size_t i = round_facts_; i < facts_.size(); ++i) {
        const EigenvalueCount& f = facts_[i];
        above = above || f.shift > last;
        copies = copies || (f.shift > band_top && f.count > subspace_values_below(subspace_.ordered(), f.shift));
    }
    if (copies || !above) count(band_top);
}

void CertifiedIteration::last_counts(Certificate& c)
{
    constexpr int most = 3;
    std::vector<int> tried;
    for (int n = 0; n < most;) {
        std::vector<int> todo;
        for (int j = 0; j < nfreq_; ++j)
            if (!c.certified[std::size_t(j)] && !c.wrong[std::size_t(j)] && std::ranges::count(tried, j) == 0)
                todo.push_back(j);
        if (todo.empty()) break;
        std::vector<int> ordered;
        for (auto j = todo.rbegin(); j != todo.rend(); ++j)
            if (is_in_question(*j)) ordered.push_back(*j);
        for (const int j : todo)
            if (!is_in_question(j)) ordered.push_back(j);
        // A value in question is counted first where the count may prove it wrong, then where it
        // may certify it; another the other way round.
        const int i = ordered.front();
        const bool question = is_in_question(i);
        tried.push_back(i);
        for (int side = 0; side < 2 && n < most; ++side) {
            if ((side == 0) == question)
                count(theta_[std::size_t(i)] / ((1.0 + proof_band_) * (1.0 + delta_) * (1.0 + 8.0 * eps)));
            else
                decisive(i);
            ++n;
            c = evaluate();
            if (c.certified[std::size_t(i)] || c.wrong[std::size_t(i)]) break;
        }
    }
}

void CertifiedIteration::record(const Certificate& c)
{
    const std::size_t n = std::size_t(nfreq_);
    result_.converged = subspace_.converged();
    result_.recovery_rounds = rounds_;
    result_.band = band_;
    result_.band_widened = band_ > tolerance_band_;
    // A value bounds the eigenvalue of its rank from above for the K the solves used; the K of the
    // cards lies within the round-off of its assembly.
    // Where round-off may be as large as a value, a lost mode may stand anywhere and shift every
    // rank above it: only the bound on all eigenvalues holds.
    result_.upper.resize(n);
    for (std::size_t r = 0; r < n; ++r)
        result_.upper[r] = delta_ < 1.0 ? std::min(theta_[r] * (1.0 + delta_), stiffness_.largest_eigenvalue)
                                        : stiffness_.largest_eigenvalue;
    for (const EigenvalueCount& f : facts_)
        for (std::size_t r = 0; r < n && std::int64_t(r) < f.count; ++r)
            result_.upper[r] = std::min(result_.upper[r], f.shift * (1.0 + delta_));
    result_.lower = c.lower;
    result_.certified = c.certified;
    result_.wrong = c.wrong;
    // The count that proves a value wrong with the most eigenvalues missing below it.
    for (std::size_t i = 0; i < facts_.size(); ++i) {
        const EigenvalueCount& f = facts_[i];
        bool proves = false;
        for (std::size_t j = 0; j < n && std::int64_t(j) < f.count; ++j)
            proves = proves ||
                     (c.wrong[j] && theta_[j] >= f.shift * (1.0 + delta_) * (1.0 + proof_band_) * (1.0 + 4.0 * eps));
        if (proves && (!result_.proof || result_.counts[i].missing() > result_.proof->missing()))
            result_.proof = result_.counts[i];
    }
    if (rounds_ > 0 && !result_.stops())
        result_.found = values_not_in(subspace_.ordered().first(n), std::span(first_pass_).first(n), sturm_reach(s_.tolerance));
    // Copies of the last value beyond the request: a count within the band above it proves them,
    // and so does the certificate of the subspace values within the band that the request left.
    if (c.all) {
        const double last = theta_[n - 1];
        std::int64_t most = 0;
        for (const EigenvalueCount& f : facts_)
            if (f.shift <= last * (1.0 + band_) * (1.0 + delta_)) most = std::max(most, f.count);
        std::size_t held = n;
        while (held < theta_.size() && theta_[held] <= last * (1.0 + band_)) ++held;
        if (held > n) {
            const Certificate copies =
                evaluate_certificate(theta_, grams_ ? &*grams_ : nullptr, facts_, int(held), band_, delta_);
            std::size_t certified = n;
            while (certified < held && copies.certified[certified]) ++certified;
            most = std::max(most, std::int64_t(certified));
        }
        if (most > nfreq_) {
            const int under = int(std::count_if(theta_.begin(), theta_.begin() + nfreq_,
                                                [&](double t) { return t < last / (1.0 + band_); }));
            result_.cluster = {most - under, nfreq_ - under};
        }
    }
}

}  // namespace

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
