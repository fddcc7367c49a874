// Lower bounds on eigenvalues from counts and from a Ritz basis, and the shifts that prove values.
#include "solver/eigen_certificate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "job/fields.hpp"
#include "numeric/matrix.hpp"

namespace klt {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
// Round-off of the q×q work relative to its scale, per row of the matrices.
constexpr double small_round_off = 64.0 * eps;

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
    double below = read_shift(shift - last_figure(shift));
    // Just under a power of ten the last figure is worth a tenth as much.
    if (below >= shift) below = read_shift(shift - 0.1 * last_figure(shift));
    return below;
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

}  // namespace klt
