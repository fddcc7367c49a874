// Combination of modal responses by the job's rule, and over the excitation directions.
#include "results/modal_combination.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "solver/spectrum.hpp"

namespace klt {

namespace {

// Combines the values a response takes in each mode into one value by the job's rule.
// ModalCombination picks the significant modes from the block, scales their frequencies and hands
// both lists to a ModeCombiner, whose constructor prepares the pair weights or group numbers that
// later combine calls reuse. Values lie mode by mode, ld apart, in the order of the picked modes.
// With three directions the rule runs once per direction on scaled values, and the three results
// join as a root of squares.
constexpr double rad_per_hz = 6.283185308;
constexpr double group_width = 0.1;

enum class Rule { srss, cqc, grouping, nrl_sum, double_sum };

// A negative code carries two things: the choice of the double sum and, as its magnitude, the
// duration the constructor uses. Codes not listed fall back to SRSS.
Rule rule_of(int code) {
    if (code < 0) return Rule::double_sum;
    switch (code) {
        case rule_cqc: return Rule::cqc;
        case rule_grouping: return Rule::grouping;
        case rule_nrl_sum: return Rule::nrl_sum;
        default: return Rule::srss;
    }
}

// Damped frequency of the double sum; a damping ratio of 1 or more leaves no oscillation.
double damped_omega(double omega, double xi) { return xi < 1 ? omega * std::sqrt(1 - xi * xi) : 0.0; }

double srss(std::span<const double> v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return std::sqrt(sum);
}

constexpr std::size_t pair_tile = 256;

// sum_j v_j^2 + sum_(k>j) w_jk v_j v_k (|v_j v_k| for the double sum) for `len` values. The local
// sums cannot alias the values, and a full tile has a fixed length, so the inner loops vectorise.
inline void add_pair_sums(const double* v, std::size_t ld, std::size_t len, const std::vector<double>& w,
                          std::size_t m, bool magnitudes, double* out) {
    // Holds one tile, so len must not exceed pair_tile.
    std::array<double, pair_tile> sum{};
    const auto run = [&](auto count) {
        for (std::size_t j = 0; j < m; ++j) {
            const double* vj = v + j * ld;
            for (std::size_t i = 0; i < count; ++i) sum[i] += vj[i] * vj[i];
            for (std::size_t k = j + 1; k < m; ++k) {
                // Only weights with k > j are read, and they already count both orders of the
                // pair. Values 3 and 4 with weight 2 give 9 + 16 + 24 = 49, whose root is 7.
                const double wjk = w[j * m + k];
                const double* vk = v + k * ld;
                if (magnitudes)
                    for (std::size_t i = 0; i < count; ++i) sum[i] += wjk * std::abs(vj[i] * vk[i]);
                else
                    for (std::size_t i = 0; i < count; ++i) sum[i] += wjk * vj[i] * vk[i];
            }
        }
    };
    if (len == pair_tile)
        run(std::integral_constant<std::size_t, pair_tile>{});
    else
        run(len);
    std::copy_n(sum.begin(), len, out);
}

// |v_p| + sqrt(sum of the other squares), p the first mode of largest magnitude.
double nrl_sum(std::span<const double> v) {
    // Reads v[0], so v must not be empty; the strict comparison keeps the earliest mode on a tie.
    // Values 3, -5, 4 give 5 + sqrt(9 + 16) = 10.
    std::size_t p = 0;
    for (std::size_t j = 1; j < v.size(); ++j)
        if (std::abs(v[j]) > std::abs(v[p])) p = j;
    double rest = 0;
    for (std::size_t j = 0; j < v.size(); ++j)
        if (j != p) rest += v[j] * v[j];
    return std::abs(v[p]) + std::sqrt(rest);
}

}  // namespace

// Every name is padded to eight characters.
std::string_view combination_rule_name(int rule) {
    switch (rule_of(rule)) {
        case Rule::cqc: return "CQC     ";
        case Rule::grouping: return "GRP 10% ";
        case Rule::nrl_sum: return "NRL-Sum ";
        case Rule::double_sum: return "DBLSUM  ";
        default: return "SRSS    ";
    }
}

double cqc_correlation(double omega_j, double omega_k, double xi_j, double xi_k) {
    // Equal modes correlate fully; the early return also avoids 0 / 0 when both dampings are zero.
    if (omega_j == omega_k && xi_j == xi_k) return 1;
    const double r = omega_j / omega_k;
    const double r2 = r * r;
    // For r = 0.9 and both dampings 0.05 this is about 0.0324 over 0.0686, a correlation near
    // 0.47.
    const double numerator = 8 * std::sqrt(xi_j * xi_k) * (xi_k + r * xi_j) * std::pow(r, 1.5);
    const double denominator =
        (1 - r2) * (1 - r2) + 4 * ((xi_j * xi_j + xi_k * xi_k) * r2 + xi_j * xi_k * (r2 + 1) * r);
    return numerator / denominator;
}

ModeCombiner::ModeCombiner(int rule, std::span<const double> omega, std::span<const double> damping)
    : rule_(rule), modes_(omega.size()) {
    const std::size_t m = modes_;
    switch (rule_of(rule)) {
        case Rule::cqc:
            weights_.assign(m * m, 0.0);
            // Fills only the part above the diagonal, the factor 2 standing for the mirrored pair.
            for (std::size_t j = 0; j < m; ++j)
                for (std::size_t k = j + 1; k < m; ++k)
                    weights_[j * m + k] = 2 * cqc_correlation(omega[j], omega[k], damping[j], damping[k]);
            break;
        case Rule::double_sum: {
            const double duration = -static_cast<double>(rule);
            std::vector<double> wd(m), xd(m);
            for (std::size_t j = 0; j < m; ++j) {
                wd[j] = damped_omega(omega[j], damping[j]);
                // A shorter duration raises the effective damping: 0.05 with omega 20 and duration
                // 10 becomes 0.05 + 2 / 200 = 0.06.
                xd[j] = damping[j] + 2 / (duration * omega[j]);
            }
            // The (j, k) and (k, j) terms are equal: each pair is weighted twice.
            weights_.assign(m * m, 0.0);
            for (std::size_t j = 0; j < m; ++j)
                for (std::size_t k = j + 1; k < m; ++k) {
                    // Equal damped frequencies give eps 0 and the full weight 2; at eps 1 the
                    // weight has halved to 1.
                    const double eps = (wd[k] - wd[j]) / (xd[k] * omega[k] + xd[j] * omega[j]);
                    weights_[j * m + k] = 2 / (1 + eps * eps);
                }
            break;
        }
        case Rule::grouping: {
            group_of_.assign(m, 0);
            std::size_t first = 0;
            for (std::size_t k = 0; k < m; ++k) {
                // Each mode is compared with the first of its group, not its neighbour, and the
                // gap is relative to the mode itself. For 10, 10.9, 11.2 the second joins (0.083)
                // and the third starts a new group (0.107). The negated test makes a NaN ratio
                // start a group too.
                if (k > 0 && !(std::abs((omega[first] - omega[k]) / omega[k]) <= group_width)) {
                    first = k;
                    ++groups_;
                }
                group_of_[k] = groups_;
            }
            if (m > 0) ++groups_;
            break;
        }
        default: break;
    }
}

// With ld 1 each mode is a column holding a single value.
double ModeCombiner::combine(std::span<const double> v) const {
    double result = 0;
    combine(v, 1, std::span<double>(&result, 1));
    return result;
}

void ModeCombiner::combine(std::span<const double> values, std::size_t ld, std::span<double> result) const {
    const std::size_t n = result.size();
    const std::size_t m = modes_;
    auto column = [&](std::size_t j) { return values.data() + j * ld; };
    double* acc = result.data();
    // Clears the accumulator before any value is read, so result must not overlap values.
    std::fill(result.begin(), result.end(), 0.0);

    switch (rule_of(rule_)) {
        case Rule::srss:
            for (std::size_t j = 0; j < m; ++j) {
                const double* v = column(j);
                for (std::size_t i = 0; i < n; ++i) acc[i] += v[i] * v[i];
            }
            for (std::size_t i = 0; i < n; ++i) acc[i] = std::sqrt(acc[i]);
            break;
        case Rule::cqc:
        case Rule::double_sum: {
            const bool magnitudes = rule_of(rule_) == Rule::double_sum;
            // Tiles of values keep every mode's slice in cache across the m^2 / 2 pairs.
            std::size_t i0 = 0;
            // For n = 600, full tiles start at 0 and 256, and the remaining 88 values go through
            // the call below.
            for (; i0 + pair_tile <= n; i0 += pair_tile)
                add_pair_sums(values.data() + i0, ld, pair_tile, weights_, m, magnitudes, acc + i0);
            if (i0 < n) add_pair_sums(values.data() + i0, ld, n - i0, weights_, m, magnitudes, acc + i0);
            // Signed CQC cross terms can leave a sum slightly below zero by rounding, which would
            // turn the root into NaN.
            for (std::size_t i = 0; i < n; ++i) acc[i] = std::sqrt(std::abs(acc[i]));
            break;
        }
        case Rule::grouping: {
            std::vector<double> group(n);
            // The inner loop advances j; it relies on the modes of a group being consecutive.
            for (std::size_t j = 0; j < m;) {
                std::fill(group.begin(), group.end(), 0.0);
                const int g = group_of_[j];
                for (; j < m && group_of_[j] == g; ++j) {
                    const double* v = column(j);
                    // Magnitudes add within a group, squares between groups: 3 and -4 together
                    // with 5 alone give sqrt(49 + 25), about 8.6.
                    for (std::size_t i = 0; i < n; ++i) group[i] += std::abs(v[i]);
                }
                for (std::size_t i = 0; i < n; ++i) acc[i] += group[i] * group[i];
            }
            for (std::size_t i = 0; i < n; ++i) acc[i] = std::sqrt(acc[i]);
            break;
        }
        case Rule::nrl_sum: {
            std::vector<double> v(m);
            for (std::size_t i = 0; i < n; ++i) {
                // Gathers one value across all modes, since the rule must find the largest mode
                // separately for each value.
                for (std::size_t j = 0; j < m; ++j) v[j] = column(j)[i];
                acc[i] = m > 0 ? nrl_sum(v) : 0.0;
            }
            break;
        }
    }
}

// Prepares the weights anew on each call; for repeated use with the same modes, keep a
// ModeCombiner instead. Both omega and damping need at least m entries, and result at least n.
void combine_modes(std::span<const double> values, std::span<double> result, std::span<const double> damping,
                   std::span<const double> omega, int rule, int n, int m, int ld) {
    const ModeCombiner combiner(rule, omega.first(m), damping.first(m));
    combiner.combine(values, ld, result.first(n));
}

double combine_directions(const std::array<double, 3>& by_direction) { return srss(by_direction); }

namespace {

// Keeps ascending mode indices; position in this list, not the mode number, is the column index in
// the combine calls.
std::vector<int> significant_modes_of(const ModalDataBlock& b, int mode_count) {
    std::vector<int> modes;
    for (int j = 0; j < std::min(mode_count, max_modes); ++j)
        if (b.significant(j)) modes.push_back(j);
    return modes;
}

std::vector<double> pick(const ModalDataBlock::ModeArray& a, const std::vector<int>& modes, double factor = 1) {
    std::vector<double> v;
    v.reserve(modes.size());
    for (int j : modes) v.push_back(factor * a[j]);
    return v;
}

}  // namespace

// Members initialise in the order the class declares them, whatever the order here, so modes_ must
// be declared before the lists picked through it, and combiner_ after rule_, omega_ and damping_.
ModalCombination::ModalCombination(const ModalDataBlock& block, int mode_count)
    : rule_(block.rule),
      directions_(block.direction_count),
      modes_(significant_modes_of(block, mode_count)),
      omega_(pick(block.frequency, modes_, rad_per_hz)),
      damping_(pick(block.damping, modes_)),
      coefficients_{pick(block.modal_coefficient[0], modes_), pick(block.modal_coefficient[1], modes_),
                    pick(block.modal_coefficient[2], modes_), pick(block.modal_coefficient[3], modes_)},
      combiner_(rule_, omega_, damping_) {}

double ModalCombination::combine(std::span<const double> mode_values) const {
    double result = 0;
    combine(mode_values, 1, std::span<double>(&result, 1));
    return result;
}

void ModalCombination::combine(std::span<const double> values, std::size_t ld, std::span<double> result) const {
    // Any other direction count combines the values as given, without applying the coefficients.
    if (directions_ != 3) {
        combiner_.combine(values, ld, result);
        return;
    }
    const std::size_t n = result.size();
    const std::size_t m = modes_.size();
    // Scaled columns are packed n apart, whatever ld the caller uses.
    std::vector<double> scaled(n * m);
    std::vector<double> squares(n, 0.0);
    std::vector<double> part(n);
    for (int d = 0; d < 3; ++d) {
        for (std::size_t j = 0; j < m; ++j) {
            const double c = coefficients_[d][j];
            const double* v = values.data() + j * ld;
            for (std::size_t i = 0; i < n; ++i) scaled[j * n + i] = v[i] * c;
        }
        combiner_.combine(scaled, n, part);
        // Direction results 3, 4 and 12 end as sqrt(169) = 13.
        for (std::size_t i = 0; i < n; ++i) squares[i] += part[i] * part[i];
    }
    for (std::size_t i = 0; i < n; ++i) result[i] = std::sqrt(squares[i]);
}

}  // namespace klt
