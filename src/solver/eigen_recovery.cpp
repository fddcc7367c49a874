// Recovery of the certified iteration: rounds from fresh vectors after a count proves a value wrong,
// restoration of a basis that round-off has folded, and the search for a value the subspace lacks
// by bisection with counts and inverse iteration.
#include "solver/certified_iteration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "solver/eigen_subspace.hpp"

namespace klt {

namespace {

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
// is replaced by a pseudo-random vector and taken through again.
void m_orthonormalise(VectorBlock& v, std::span<const double> mass, std::uint64_t seed)
{
    PseudoRandom random(seed);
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
            for (double& x : column) x = random.next();
        }
    }
}

}  // namespace

bool Subspace::open_round(int round, const EigenvalueCount& towards)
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

VectorBlock Subspace::inverse_iteration(const std::function<void(VectorBlock&)>& solver, int copies, int steps,
                                        int seed) const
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

void Subspace::merge(const VectorBlock& found)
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
    // The wanted values settle on their own now: the round aims at no count.
    target_ = {};
    watched_ = nfreq_;
    start_from(start);
}

void Subspace::restore(int attempt)
{
    VectorBlock start = unit_vectors();
    if (iteration_ > 1) {
        for (int j = 0; j < nq_; ++j) {
            const std::span<const double> from = x_.column(solved_order_[std::size_t(j)]);
            std::copy(from.begin(), from.end(), start.column(j).begin());
        }
    }
    m_orthonormalise(start, input_.mass, restore_seed + std::uint64_t(attempt));
    // From here on the projected stiffness comes from the factors, whose pivots keep it positive
    // where the solves' round-off need not.
    factored_projection_ = bool(stiffness_.project_with_factors);
    start_from(start);
}

bool CertifiedIteration::restore()
{
    degenerate_ = false;
    if (restorations_ == most_restorations) return false;
    ++restorations_;
    subspace_.restore(restorations_);
    new_round_state();
    return true;
}

bool CertifiedIteration::target_out_of_reach() const
{
    const EigenvalueCount& target = subspace_.target();
    const std::optional<Descent> d = descent(std::size_t(target.count) - 1);
    if (!d) return false;
    if (!d->moving()) return true;
    return d->settling() && history_.back()[std::size_t(target.count) - 1] / (1.0 + d->left()) > target.shift;
}

bool CertifiedIteration::open_round()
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
    new_round_state();
    return true;
}

bool CertifiedIteration::search_missing(const Certificate& c)
{
    if (searches_ == most_searches || !stiffness_.shifted_solver || delta_ >= useless_count_round_off) return false;
    const auto wrong = std::ranges::find(c.wrong, char(1));
    if (wrong == c.wrong.end()) return false;
    const std::int64_t rank = std::int64_t(wrong - c.wrong.begin()) + 1;
    // A rank searched for once and still proven wrong: its vector did not hold in this subspace.
    if (std::ranges::count(searched_ranks_, rank) > 0) return false;
    searched_ranks_.push_back(rank);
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
    // No count below it: from the certificate's lower bound on the rank, else from half the shift.
    a = std::max(a, c.lower[std::size_t(rank) - 1]);
    if (!(a > 0.0) || !(a < b)) a = 0.5 * b;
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
    // Inverse iteration at the middle of the bracket, one start vector for each eigenvalue in it,
    // at least one place of the subspace kept.
    const int room = subspace_.size() - 1;
    if (room < 1) return false;
    const int copies = int(std::clamp<std::int64_t>(cb - ca, 1, room));
    double sigma = 0.5 * (a + b);
    std::function<void(VectorBlock&)> solver;
    for (int move = 0; move < 4 && !solver; ++move, sigma *= 1.0 - 1e-9) solver = stiffness_.shifted_solver(sigma);
    if (!solver) return false;
    ++searches_;
    constexpr int inverse_steps = 3;
    subspace_.merge(subspace_.inverse_iteration(solver, copies, inverse_steps, searches_));
    new_round_state();
    return true;
}

void CertifiedIteration::new_round_state()
{
    counted_this_round_ = false;
    tried_in_round_ = false;
    questioned_ = false;
    recounted_ = false;
    round_facts_ = facts_.size();
    history_.clear();
}

}  // namespace klt
