// Combination of modal responses by the job's rule, and over the excitation directions.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace klt {

struct ModalDataBlock;

// Rule codes of the spectrum card: 0 SRSS (also 4 and above), 1 CQC, 2 grouping 10%, 3 NRL sum,
// negative: double sum with a duration of -code seconds.
inline constexpr int rule_srss = 0;
inline constexpr int rule_cqc = 1;
inline constexpr int rule_grouping = 2;
inline constexpr int rule_nrl_sum = 3;

// The 8-character rule name of the report headings ("SRSS    ", "CQC     ", "GRP 10% ", "NRL-Sum ");
// "DBLSUM  " for a negative code.
std::string_view combination_rule_name(int rule);

// CQC correlation of modes j and k (r = omega_j / omega_k); 1 for equal frequency and damping.
double cqc_correlation(double omega_j, double omega_k, double xi_j, double xi_k);

// The rule over a fixed set of modes. Built once per set of modes; the pairwise weights are kept so
// that combining many values costs one pass each.
class ModeCombiner {
public:
    ModeCombiner(int rule, std::span<const double> omega, std::span<const double> damping);

    int mode_count() const { return static_cast<int>(modes_); }

    // One value from its per-mode values v (one per mode).
    double combine(std::span<const double> v) const;

    // result(i) from values(i, j), column j = mode j, leading dimension ld; n = result.size().
    void combine(std::span<const double> values, std::size_t ld, std::span<double> result) const;

private:
    int rule_;
    std::size_t modes_;
    std::vector<double> weights_;  // CQC: 2 rho_jk; DBLSUM: 1 / (1 + eps_jk^2); row-major, k > j
    std::vector<int> group_of_;    // GRP: group of each mode
    int groups_ = 0;
};

// result(i) for i < n from the m mode values values(i, j) (column j at j * ld).
void combine_modes(std::span<const double> values, std::span<double> result, std::span<const double> damping,
                   std::span<const double> omega, int rule, int n, int m, int ld);

// Square root of the sum of squares of the three direction results.
double combine_directions(const std::array<double, 3>& by_direction);

// The modal combination of a spectrum job: the significant modes of the modal data block in mode
// order, their circular frequencies and damping, and the direction handling. With one direction the
// per-mode values already hold the modal coefficient and are combined directly; with three they are
// normalised, and each direction multiplies them by its coefficients, combines, and the three
// results are combined by the square root of the sum of squares.
class ModalCombination {
public:
    // mode_count: the computed modes (flags past it are not looked at).
    ModalCombination(const ModalDataBlock& block, int mode_count);

    int rule() const { return rule_; }
    int direction_count() const { return directions_; }
    const std::vector<int>& significant_modes() const { return modes_; }  // 0-based mode numbers
    std::span<const double> omega() const { return omega_; }
    std::span<const double> damping() const { return damping_; }
    // Modal coefficient of significant mode j in direction d (0 X, 1 Y, 2 Z, 3 D).
    double coefficient(int j, int d) const { return coefficients_[d][j]; }

    // One value from its values in the significant modes.
    double combine(std::span<const double> mode_values) const;

    // n values at once: values(i, j), column j = significant mode j, leading dimension ld.
    void combine(std::span<const double> values, std::size_t ld, std::span<double> result) const;

private:
    int rule_ = 0;
    int directions_ = 1;
    std::vector<int> modes_;
    std::vector<double> omega_;
    std::vector<double> damping_;
    std::array<std::vector<double>, 4> coefficients_;
    ModeCombiner combiner_;
};

}  // namespace klt
