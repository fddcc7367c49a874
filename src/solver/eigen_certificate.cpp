// Lower bounds on eigenvalues from counts and from a Ritz basis, and the shifts that prove values;
// and the certificate of the certified iteration: its bounds and band, its counts and the lines
// they print, the counts that decide a value, and the record of what is proven.
#include "solver/eigen_certificate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "job/fields.hpp"
#include "numeric/matrix.hpp"
#include "solver/jacobi.hpp"
#include "solver/certified_iteration.hpp"
#include "solver/eigen_iteration.hpp"

namespace klt {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
// Round-off of the q×q work relative to its scale, per row of the matrices.
constexpr double small_round_off = 64.0 * eps;
// Step of the shift off an eigenvalue that it hit exactly, and how often it is taken: down, so
// that a count placed to prove a value wrong still lies under it.
constexpr int sturm_shift_moves = 6;
// A band finer than this is proven only as far as round-off allows: below it the band widens to
// what the bounds prove of values that they would certify with a thousandth of the round-off.
constexpr double widest_round_off_band = 1.0e-6;
constexpr double round_off_probe = 1.0e-3;

// Lower Cholesky factor in place; false unless positive definite to working precision.
bool cholesky(SmallMatrix& a)
{
    const int n = a.n;
    for (int j = 0; j < n; ++j) {
        double s = a(j, j);
        for (int k = 0; k < j; ++k) s -= a(j, k) * a(j, k);
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        const double l = std::sqrt(s);
        a(j, j) = l;
        for (int i = j + 1; i < n; ++i) {
            double t = a(i, j);
            for (int k = 0; k < j; ++k) t -= a(i, k) * a(j, k);
            a(i, j) = t / l;
        }
        for (int i = 0; i < j; ++i) a(i, j) = 0.0;
    }
    return true;
}

// x := L⁻¹·x for each column of x, L lower triangular.
void forward_solve(const SmallMatrix& l, SmallMatrix& x)
{
    const int n = l.n;
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < n; ++i) {
            double s = x(i, c);
            for (int k = 0; k < i; ++k) s -= l(i, k) * x(k, c);
            x(i, c) = s / l(i, i);
        }
}

// Diagonal values that a symmetric matrix bounded entrywise by |E| cannot exceed: Gershgorin on
// D⁻¹·|E|·D, D = diag(sqrt|E_ii|), so that each row is weighed at its own scale (rows of Ritz
// vectors of very different size do not lend each other their round-off).
std::vector<double> weighted_row_sums(const SmallMatrix& e)
{
    const int n = e.n;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::abs(e(i, i)));
    const double least = std::max(largest * eps * eps, std::numeric_limits<double>::min());
    std::vector<double> d(static_cast<std::size_t>(n)), sums(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) d[i] = std::sqrt(std::max(std::abs(e(i, i)), least));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) sums[i] += std::abs(e(i, j)) * d[i] / d[j];
    return sums;
}

}  // namespace

std::string shift_field(double shift) { return field_e(shift, 14, 7, 'D', true); }

namespace {

double read_shift(double shift)
{
    std::string text = shift_field(shift);
    std::ranges::replace(text, 'D', 'E');
    return std::strtod(text.c_str(), nullptr);
}

// The worth of the last printed figure of a shift.
double last_figure(double shift) { return std::pow(10.0, std::floor(std::log10(std::abs(shift))) - 7.0); }

}  // namespace

double printed_shift(double shift, Rounding rounding)
{
    double printed = read_shift(shift);
    if (!std::isfinite(printed) || printed == 0.0) return shift;
    if (rounding == Rounding::up && printed < shift) printed = read_shift(printed + last_figure(printed));
    if (rounding == Rounding::down && printed > shift) printed = printed_shift_below(printed);
    return printed;
}

double printed_shift_below(double shift)
{
    // Just under a power of ten the last figure is worth a tenth as much.
    double below = read_shift(shift - 0.1 * last_figure(shift));
    if (below >= shift) below = read_shift(shift - last_figure(shift));
    return below;
}

SmallMatrix unpack_packed(std::span<const double> packed, int n)
{
    SmallMatrix full(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) full(i, j) = full(j, i) = packed[packed_index(n, i, j)];
    return full;
}

std::vector<double> lehmann_bounds(const RitzGrams& grams, double alpha, double allowance)
{
    const int q = grams.kz.n;
    if (q == 0 || !(alpha > 0.0) || !std::isfinite(alpha)) return {};
    SmallMatrix a0(q), a1(q);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            a0(i, j) = grams.mz(i, j) - alpha * grams.kz(i, j);
            a1(i, j) = grams.g(i, j) - 2.0 * alpha * grams.mz(i, j) + alpha * alpha * grams.kz(i, j);
        }
    // A0 lowered and A1 raised by what round-off may hide in them, the safe side for the bounds:
    // the products themselves (Cauchy-Schwarz: |G_ij| + 2 alpha |Mz_ij| + alpha² |Kz_ij| <= w_i w_j),
    // then what the Gram matrices carry (Gershgorin).
    SmallMatrix e0(q), e1(q);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            e0(i, j) = grams.mz_error(i, j) + alpha * grams.kz_error(i, j);
            e1(i, j) = 2.0 * alpha * grams.mz_error(i, j) + alpha * alpha * grams.kz_error(i, j) + grams.g_error(i, j);
        }
    const std::vector<double> low = weighted_row_sums(e0), high = weighted_row_sums(e1);
    for (int i = 0; i < q; ++i) {
        const double kd = std::abs(grams.kz(i, i)), md = std::abs(grams.mz(i, i)), gd = std::abs(grams.g(i, i));
        const double w = std::sqrt(gd) + alpha * std::sqrt(kd);
        const double v = std::sqrt(md) + std::sqrt(alpha * kd);
        a0(i, i) -= allowance * (small_round_off * q * v * v + low[i]);
        a1(i, i) += allowance * (small_round_off * q * w * w + high[i]);
    }
    // A1 is graded (its diagonal runs from the square of the distance of the lowest value from the
    // shift down to that of the closest): scale it to a unit diagonal before factorising.
    std::vector<double> t(static_cast<std::size_t>(q));
    for (int i = 0; i < q; ++i) {
        if (!(a1(i, i) > 0.0) || !std::isfinite(a1(i, i))) return {};
        t[i] = 1.0 / std::sqrt(a1(i, i));
    }
    for (int i = 0; i < q; ++i)
        for (int j = 0; j <= i; ++j) {
            const double s = t[i] * t[j];
            a0(i, j) = a0(j, i) = 0.5 * (a0(i, j) + a0(j, i)) * s;
            a1(i, j) = a1(j, i) = 0.5 * (a1(i, j) + a1(j, i)) * s;
        }
    if (!cholesky(a1)) return {};
    forward_solve(a1, a0);  // L⁻¹·A0
    SmallMatrix c(q);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) c(i, j) = a0(j, i);
    forward_solve(a1, c);  // L⁻¹·A0·L⁻ᵀ
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < i; ++j) c(i, j) = c(j, i) = 0.5 * (c(i, j) + c(j, i));
    std::vector<double> kappa = symmetric_eigenvalues(c.a, q);
    double largest = 0.0;
    for (const double k : kappa) {
        if (!std::isfinite(k)) return {};
        largest = std::max(largest, std::abs(k));
    }
    // The eigensolver's error is absolute: a huge kappa (a shift close to a value) costs the
    // others their relative accuracy.
    std::vector<double> bounds;
    for (auto k = kappa.rbegin(); k != kappa.rend(); ++k) {
        const double reduced = *k - allowance * small_round_off * q * largest;
        if (!(reduced > 0.0)) break;
        bounds.push_back(alpha + 1.0 / reduced);
    }
    return bounds;
}

bool Certificate::any_wrong() const
{
    return std::ranges::any_of(wrong, [](char w) { return w != 0; });
}

Certificate evaluate_certificate(std::span<const double> theta, const RitzGrams* grams,
                                 std::span<const EigenvalueCount> counts, int wanted, double band, double delta,
                                 double allowance)
{
    Certificate c;
    const std::size_t n = std::size_t(wanted);
    c.lower.assign(n, 0.0);
    c.certified.assign(n, 0);
    c.wrong.assign(n, 0);
    for (const EigenvalueCount& count : counts) {
        const double low = count.shift * std::max(1.0 - delta, 0.0), high = count.shift * (1.0 + delta);
        // Every rank above the count lies at or above the shift.
        for (std::size_t r = std::size_t(std::max<std::int64_t>(count.count, 0)); r < n; ++r)
            c.lower[r] = std::max(c.lower[r], low);
        if (grams && count.count >= 1 && low > 0.0) {
            const std::vector<double> bounds = lehmann_bounds(*grams, 1.0 / low, allowance);
            for (std::size_t k = 0; k < bounds.size(); ++k) {
                const std::int64_t rank = count.count - std::int64_t(k);  // 1-based
                if (rank < 1) break;
                if (rank <= std::int64_t(n) && bounds[k] > 0.0)
                    c.lower[std::size_t(rank) - 1] =
                        std::max(c.lower[std::size_t(rank) - 1], std::max(1.0 - delta, 0.0) / bounds[k]);
            }
        }
        const std::size_t below = std::size_t(std::clamp<std::int64_t>(count.count, 0, std::int64_t(n)));
        for (std::size_t r = 0; r < below; ++r)
            if (theta[r] >= high * (1.0 + band) * (1.0 + 4.0 * eps)) c.wrong[r] = 1;
    }
    for (std::size_t r = 1; r < n; ++r) c.lower[r] = std::max(c.lower[r], c.lower[r - 1]);
    c.all = true;
    for (std::size_t r = 0; r < n; ++r) {
        c.certified[r] = theta[r] <= c.lower[r] * (1.0 + band) * (1.0 + 32.0 * eps);
        if (c.certified[r]) c.wrong[r] = 0;
        else c.all = false;
    }
    return c;
}

namespace {

// Would a count of `below` eigenvalues under s certify the wanted values?
bool would_certify(const RitzGrams& grams, std::span<const double> theta, int wanted, double band, double delta,
                   double s, int below)
{
    const EigenvalueCount count{s, below};
    return evaluate_certificate(theta, &grams, std::span(&count, 1), wanted, band, delta).all;
}

}  // namespace

std::optional<CertifyingShift> certifying_shift(const RitzGrams& grams, std::span<const double> theta, int wanted,
                                                double band, double delta)
{
    constexpr double reach = 0.5;      // of the way to the next value
    constexpr double widening = 2.0;   // of the gap found
    const int q = int(theta.size());
    const double top = theta[std::size_t(wanted) - 1] * (1.0 + band);
    // Counts are made at printed shifts: each candidate is one.
    const auto certifies = [&](double s, int below) { return would_certify(grams, theta, wanted, band, delta, s, below); };

    // Above value e: the lowest printed shift between 1e-4 above it and `reach` of the way to the
    // next at which the bounds certify, its gap widened; a last value of the subspace looks up to
    // half its value, or four bands, above it.
    const auto above = [&](int e) -> std::optional<double> {
        const double value = theta[std::size_t(e)];
        const bool last = e + 1 >= q;
        const double high = printed_shift(last ? value * (1.0 + std::max(0.5, 4.0 * band))
                                               : value + reach * (theta[std::size_t(e) + 1] - value),
                                          Rounding::down);
        double base = printed_shift(value * (1.0 + 1e-4), Rounding::up);
        if (!last && high <= base) base = printed_shift(value * (1.0 + 1e-6), Rounding::up);
        if (high <= value || high < base || !certifies(high, e + 1)) return std::nullopt;
        double a = base, z = high;
        if (certifies(a, e + 1)) z = a;
        else
            for (int step = 0; step < 40 && z - a > 1e-3 * (z - value); ++step) {
                const double mid = printed_shift(0.5 * (a + z));
                if (mid <= a || mid >= z) break;
                if (certifies(mid, e + 1)) z = mid;
                else a = mid;
            }
        const double widened = printed_shift(value + widening * (z - value));
        return widened > value && widened < high ? widened : high;
    };

    int e = wanted - 1;
    for (; e < q; ++e) {
        if (e > wanted - 1 && theta[std::size_t(e)] > top) break;
        if (const std::optional<double> s = above(e)) return CertifyingShift{*s, ShiftKind::above_cluster};
    }
    if (delta < useless_count_round_off) {
        const double under = theta[std::size_t(wanted) - 1] / ((1.0 + band) * (1.0 - delta));
        const int below = int(std::count_if(theta.begin(), theta.end(), [&](double t) { return t < under; }));
        if (certifies(under, below)) return CertifyingShift{under, ShiftKind::band};
    }
    for (; e < q; ++e)
        if (const std::optional<double> s = above(e)) return CertifyingShift{*s, ShiftKind::above_higher};
    return std::nullopt;
}

void CertifiedIteration::refresh()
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

Certificate CertifiedIteration::evaluate()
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

bool CertifiedIteration::contradicted() const
{
    for (const EigenvalueCount& f : facts_) {
        const auto below = std::count_if(theta_.begin(), theta_.end(),
                                         [&](double t) { return t < f.shift * (1.0 - delta_); });
        if (below > f.count) return true;
    }
    return false;
}

bool CertifiedIteration::impossible_values() const
{
    if (!subspace_.positive_definite()) return false;
    return std::ranges::any_of(subspace_.ordered(), [](double mu) { return !(mu >= 0.0) || !std::isfinite(mu); });
}

std::int64_t CertifiedIteration::count(double sigma)
{
    // Where round-off may move an eigenvalue as far as its own size, a count tells nothing of
    // the model on the cards, and its line would say what may not be so.
    if (delta_ >= useless_count_round_off) return -1;
    const auto known = [&](double shift) -> const EigenvalueCount* {
        const auto at = std::ranges::find(facts_, shift, &EigenvalueCount::shift);
        return at == facts_.end() ? nullptr : &*at;
    };
    for (int move = 0; move <= sturm_shift_moves; ++move) {
        if (const EigenvalueCount* f = known(sigma)) return (last_fact_ = *f).count;
        std::optional<std::int64_t> counted = count_at(sigma);
        if (counted) {
            // The line the report prints must hold at its eight figures: where the count's own
            // facts cannot show that it does, the count is made at the printed shift itself.
            if (const std::optional<double> shown = printed_line(sigma, *counted))
                return keep_count(sigma, *counted, *shown);
            sigma = printed_shift(sigma, Rounding::down);
            if (const EigenvalueCount* f = known(sigma)) return (last_fact_ = *f).count;
            counted = count_at(sigma);
            if (counted) return keep_count(sigma, *counted, sigma);
        }
        // On an eigenvalue: down to the next printed shift, so that a count placed to prove a
        // value wrong still lies under it.
        sigma = printed_shift_below(sigma);
    }
    // A shift that meets a zero pivot wherever it moves tells nothing; the model is not at fault.
    return -1;
}

std::int64_t CertifiedIteration::keep_count(double sigma, std::int64_t counted, double shown)
{
    facts_.push_back({sigma, counted});
    last_fact_ = facts_.back();
    lines_.push_back({shown, counted, subspace_values_below(subspace_.ordered(), shown)});
    // Two shifts apart beyond the eighth figure may read alike with the same count: the report
    // shows such a line once.
    if (std::ranges::none_of(result_.counts, [&](const SturmCheck& c) { return c.shift == shown && c.count == counted; }))
        result_.counts.push_back(lines_.back());
    return counted;
}

std::optional<std::int64_t> CertifiedIteration::count_at(double sigma) const
{
    std::optional<std::int64_t> count = stiffness_.count_below(sigma);
    if (count && stiffness_.negative_pivots > 0) {
        const std::optional<std::int64_t> below = stiffness_.count_below(-sigma);
        count = below ? std::optional(*count - *below) : std::nullopt;
    }
    return count;
}

std::optional<double> CertifiedIteration::printed_line(double sigma, std::int64_t count) const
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

void CertifiedIteration::decisive(int i)
{
    decided_.emplace_back(rounds_, i);
    count(theta_[std::size_t(i)] / ((1.0 + band_) * (1.0 - delta_)));
}

std::vector<int> CertifiedIteration::in_question(const Certificate& c) const
{
    std::vector<int> values;
    for (int j = 0; j < nfreq_; ++j)
        if (!c.certified[std::size_t(j)] && is_in_question(j)) values.push_back(j);
    return values;
}

std::optional<CertifiedIteration::Descent> CertifiedIteration::descent(std::size_t j) const
{
    if (history_.size() < 4) return std::nullopt;
    const double h0 = history_[history_.size() - 3][j], h1 = history_[history_.size() - 2][j], h2 = history_.back()[j];
    const double d1 = h1 / h2 - 1.0, d0 = h0 / h1 - 1.0;
    if (!std::isfinite(d1) || !std::isfinite(d0)) return std::nullopt;
    return Descent{d1, d0 > 0.0 ? d1 / d0 : 0.0};
}

std::optional<int> CertifiedIteration::hopeless_value(const Certificate& c) const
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

bool CertifiedIteration::still_converging(const Certificate& c) const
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

std::optional<double> CertifiedIteration::shift_to_count(bool at_limit)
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

std::vector<double> CertifiedIteration::values_ahead() const
{
    std::vector<double> ahead = theta_;
    for (std::size_t j = std::size_t(nfreq_); j < ahead.size(); ++j)
        if (const std::optional<Descent> d = descent(j); d && d->settling())
            ahead[j] = std::max(ahead[j] / (1.0 + d->left()), ahead[j - 1]);
    return ahead;
}

double CertifiedIteration::widest_shift() const
{
    std::size_t e = std::size_t(nfreq_) - 1;
    while (e + 1 < theta_.size() && theta_[e + 1] <= theta_[std::size_t(nfreq_) - 1] * (1.0 + band_)) ++e;
    return e + 1 < theta_.size() ? theta_[e] + 0.5 * (theta_[e + 1] - theta_[e])
                                 : theta_[e] * (1.0 + std::max(0.5, 4.0 * band_));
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
    // At the printed shift at or above the band's top, so that the line says what it counts even
    // where the band is narrower than the eighth figure.
    if (copies || !above) count(printed_shift(band_top, Rounding::up));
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
        if (proves && (!result_.proof || lines_[i].missing() > result_.proof->missing())) result_.proof = lines_[i];
    }
    if (rounds_ > 0 && !result_.stops())
        result_.found = values_not_in(subspace_.ordered().first(n), std::span(first_pass_).first(n), sturm_reach(s_.tolerance));
    // Copies of the last value beyond the request: a count within the band above it proves them,
    // and so does the certificate of the subspace values within the band that the request left.
    if (c.all) {
        const double last = theta_[n - 1];
        // The band's top, or the printed shift the count of copies was made at.
        const double top = std::max(last * (1.0 + band_) * (1.0 + delta_), printed_shift(last * (1.0 + band_), Rounding::up));
        std::int64_t most = 0;
        for (const EigenvalueCount& f : facts_)
            if (f.shift <= top) most = std::max(most, f.count);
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

}  // namespace klt
