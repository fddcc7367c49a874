// Modal combination rules and the combination over excitation directions.
#include "results/modal_combination.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/spectrum.hpp"

namespace klt {
namespace {

struct RuleCase {
    const char* name;
    int rule;
    std::vector<double> v, omega, xi;
    double want;
};

const double sq = std::sqrt(2.0);

const std::vector<RuleCase> rule_cases = {
    // One mode: every rule gives |v|.
    {"one mode SRSS", 0, {-3}, {10}, {0.05}, 3},
    {"one mode CQC", 1, {-3}, {10}, {0.05}, 3},
    {"one mode GRP", 2, {-3}, {10}, {0.05}, 3},
    {"one mode NRL", 3, {-3}, {10}, {0.05}, 3},
    {"one mode DBLSUM", -20, {-3}, {10}, {0.05}, 3},
    {"rule 4 is SRSS", 4, {3, 4}, {10, 20}, {0.05, 0.05}, 5},
    // Equal frequency and damping: CQC correlation 1, the two values add with their signs.
    {"CQC equal modes", 1, {3, -5}, {10, 10}, {0.05, 0.05}, 2},
    // 10.0 and 10.9 form a group, 11.2 opens a new one.
    {"GRP 10%", 2, {1, -2, 4}, {10.0, 10.9, 11.2}, {0.05, 0.05, 0.05}, 5},
    {"NRL-Sum", 3, {3, -3, 4}, {1, 2, 3}, {0.05, 0.05, 0.05}, 4 + std::sqrt(18.0)},
    {"NRL-Sum first of equal magnitudes", 3, {-4, 4, 1}, {1, 2, 3}, {0.05, 0.05, 0.05}, 4 + std::sqrt(17.0)},
    // Equal frequency and damping: epsilon 0, the magnitudes add.
    {"DBLSUM equal modes", -15, {3, -5}, {10, 10}, {0.05, 0.05}, 8},
    {"SRSS", 0, {1, -1}, {1, 2}, {0, 0}, sq},
    // Far apart undamped modes do not correlate.
    {"CQC undamped", 1, {1, -1}, {1, 2}, {0, 0}, sq},
};

TEST(CombinationRules, Table) {
    for (const auto& c : rule_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ModeCombiner(c.rule, c.omega, c.xi).combine(c.v), c.want, 1e-12);
        double out = -1;
        combine_modes(c.v, std::span<double>(&out, 1), c.xi, c.omega, c.rule, 1, static_cast<int>(c.v.size()), 1);
        EXPECT_NEAR(out, c.want, 1e-12);
    }
}

TEST(CombinationRules, ManyValuesAtOnceMatchOneByOne) {
    const std::vector<double> omega{6, 6.3, 9, 20}, xi{0.05, 0.02, 0.05, 0.1};
    const std::size_t n = 5, ld = 7;
    std::vector<double> values(ld * omega.size());
    for (std::size_t j = 0; j < omega.size(); ++j)
        for (std::size_t i = 0; i < n; ++i) values[j * ld + i] = std::sin(1.0 + 3.0 * i + 7.0 * j);
    for (int rule : {0, 1, 2, 3, -10}) {
        const ModeCombiner combiner(rule, omega, xi);
        std::vector<double> all(n);
        combiner.combine(values, ld, all);
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> one;
            for (std::size_t j = 0; j < omega.size(); ++j) one.push_back(values[j * ld + i]);
            EXPECT_NEAR(all[i], combiner.combine(one), 1e-13) << "rule " << rule << " value " << i;
        }
    }
}

TEST(CombinationRules, CqcCorrelation) {
    // Equal damping: the classical 8 xi^2 (1 + r) r^1.5 / ((1 - r^2)^2 + 4 xi^2 r (1 + r)^2).
    for (double r : {0.5, 0.8, 0.95, 1.2}) {
        const double xi = 0.05;
        const double want = 8 * xi * xi * (1 + r) * std::pow(r, 1.5) /
                            ((1 - r * r) * (1 - r * r) + 4 * xi * xi * r * (1 + r) * (1 + r));
        EXPECT_NEAR(cqc_correlation(r * 10, 10, xi, xi), want, 1e-14) << r;
    }
    // Equal frequency, different damping: 2 sqrt(xi_j xi_k) / (xi_j + xi_k).
    EXPECT_NEAR(cqc_correlation(7, 7, 0.02, 0.08), 2 * std::sqrt(0.0016) / 0.1, 1e-14);
    EXPECT_EQ(cqc_correlation(7, 7, 0.03, 0.03), 1);
    // Two modes combined with the coefficient.
    const double rho = cqc_correlation(8, 10, 0.05, 0.05);
    const std::vector<double> omega{8, 10}, xi{0.05, 0.05}, v{2, 3};
    EXPECT_NEAR(ModeCombiner(1, omega, xi).combine(v), std::sqrt(4 + 9 + 2 * rho * 6), 1e-14);
}

TEST(CombinationRules, DoubleSumWithOverdampedModeStaysFinite) {
    // A damping ratio of 1 or more has no damped frequency: it counts as 0, not a NaN.
    const std::vector<double> omega{10, 12}, xi{1.2, 0.05}, v{1, 1};
    const double result = ModeCombiner(-10, omega, xi).combine(v);
    const double xd1 = 1.2 + 2 / (10 * 10.0), xd2 = 0.05 + 2 / (10 * 12.0);
    const double eps = (12 * std::sqrt(1 - 0.0025) - 0) / (xd2 * 12 + xd1 * 10);
    EXPECT_NEAR(result, std::sqrt(2 + 2 / (1 + eps * eps)), 1e-14);
}

TEST(CombinationRules, RuleNames) {
    EXPECT_EQ(combination_rule_name(0), "SRSS    ");
    EXPECT_EQ(combination_rule_name(1), "CQC     ");
    EXPECT_EQ(combination_rule_name(2), "GRP 10% ");
    EXPECT_EQ(combination_rule_name(3), "NRL-Sum ");
    EXPECT_EQ(combination_rule_name(-5), "DBLSUM  ");
}

ModalDataBlock three_mode_block(int directions) {
    ModalDataBlock b;
    b.rule = 0;
    b.direction_count = directions;
    b.frequency[0] = 1, b.frequency[1] = 2, b.frequency[2] = 3;
    b.flags[0] = 'Y', b.flags[1] = 'N', b.flags[2] = 'Y';
    // Coefficients of modes 1 and 3 by direction X, Y, Z.
    b.modal_coefficient[0][0] = 1, b.modal_coefficient[0][2] = 2;
    b.modal_coefficient[1][0] = 3, b.modal_coefficient[1][2] = 0;
    b.modal_coefficient[2][0] = 0, b.modal_coefficient[2][2] = 4;
    return b;
}

TEST(ModalCombinationOfAJob, SignificantModesAndTheirFrequencies) {
    const ModalCombination c(three_mode_block(1), 3);
    EXPECT_EQ(c.significant_modes(), (std::vector<int>{0, 2}));
    EXPECT_NEAR(c.omega()[1], 3 * 6.283185308, 1e-12);
    // One direction: the values already hold the coefficient.
    EXPECT_DOUBLE_EQ(c.combine(std::vector<double>{3, 4}), 5);
}

TEST(ModalCombinationOfAJob, ThreeDirectionsCombineEachThenSrss) {
    const ModalCombination c(three_mode_block(3), 3);
    const std::vector<double> v{1, 0.5};  // normalised values of modes 1 and 3
    // X: (1, 1) -> sqrt 2; Y: (3, 0) -> 3; Z: (0, 2) -> 2.
    EXPECT_NEAR(c.combine(v), std::sqrt(2.0 + 9 + 4), 1e-14);
    EXPECT_NEAR(combine_directions({std::sqrt(2.0), 3, 2}), std::sqrt(15.0), 1e-14);

    // Many values with a leading dimension.
    const std::vector<double> values{1, 2, 0, 0.5, 1, 0};  // ld 3, two values
    std::vector<double> out(2);
    c.combine(values, 3, out);
    EXPECT_NEAR(out[0], std::sqrt(15.0), 1e-14);
    EXPECT_NEAR(out[1], std::sqrt(8.0 + 36 + 16), 1e-14);
}

}  // namespace
}  // namespace klt
