// Proof that the values of the subspace iteration lie within a band of the eigenvalues of their
// rank: lower bounds from counts of eigenvalues and from the Ritz basis of the last solve.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace klt {

// A shift of a count as the report prints it, with the digits that show it apart from the
// eigenvalue it lies beside.
std::string shift_field(double shift);
// The shift of that many figures nearest to a shift, or the nearest above or below it; and the
// next one below a printed shift.
enum class Rounding { nearest, up, down };
double printed_shift(double shift, Rounding rounding = Rounding::nearest);
double printed_shift_below(double shift);

// A dense q×q matrix of the certificate, row by row.
struct SmallMatrix {
    int n = 0;
    std::vector<double> a;

    SmallMatrix() = default;
    explicit SmallMatrix(int size) : n(size), a(std::size_t(size) * std::size_t(size), 0.0) {}
    double& operator()(int i, int j) { return a[std::size_t(i) * std::size_t(n) + std::size_t(j)]; }
    double operator()(int i, int j) const { return a[std::size_t(i) * std::size_t(n) + std::size_t(j)]; }
};

// A symmetric n×n matrix packed by diagonals (as the projected matrices are), in full.
SmallMatrix unpack_packed(std::span<const double> packed, int n);

// What the certificate knows of one Ritz basis Z, the vectors that one solve took: Z'·K·Z, Z'·M·Z
// and G = Z'·M·K⁻¹·M·Z (the projected stiffness of the next iteration), each with a bound on the
// round-off of every entry.
struct RitzGrams {
    SmallMatrix kz, mz, g;
    SmallMatrix kz_error, mz_error, g_error;
};

// Lehmann's bounds for a count below s = 1/alpha: element k is an upper bound on mu = 1/lambda of
// the eigenvalue k places under the highest one below s (rank c - k when c lie below s).
// Empty when the basis cannot tell (its residuals vanish within round-off). With the round-off
// allowances scaled down (`allowance` below 1) they are no bounds, but tell how much of a gap
// round-off alone leaves.
std::vector<double> lehmann_bounds(const RitzGrams& grams, double alpha, double allowance = 1.0);

// Round-off of a count, relative to its shift, beyond which a count below a value proves nothing.
inline constexpr double useless_count_round_off = 0.5;

// A count of eigenvalues: exactly `count` lie below `shift`, to the round-off of the
// factorisation, which `Certifier::delta` measures relative to the shift.
struct EigenvalueCount {
    double shift = 0;
    std::int64_t count = 0;
};

// Lower bounds on the eigenvalues of the reported ranks and what they prove of the values.
struct Certificate {
    std::vector<double> lower;     // lambda_r >= lower[r]
    std::vector<char> certified;   // value r within the band of lambda_r
    std::vector<char> wrong;       // value r proven beyond the band of lambda_r
    bool all = false;
    bool any_wrong() const;
};

// The values `theta` (ascending, the whole subspace) against the band b: value r is certified when
// theta_r <= (1 + b)·L_r, L_r the best lower bound of all counts (each a fact about its shift
// within the relative round-off delta) and of the Lehmann bounds of `grams` at each count, made
// non-decreasing in r. A count c at s proves value r <= c wrong when theta_r >= s·(1 + b).
Certificate evaluate_certificate(std::span<const double> theta, const RitzGrams* grams,
                                 std::span<const EigenvalueCount> counts, int wanted, double band, double delta,
                                 double allowance = 1.0);

enum class ShiftKind { above_cluster, band, above_higher };

struct CertifyingShift {
    double shift = 0;
    ShiftKind kind = ShiftKind::above_cluster;
};

// Where a count would certify the wanted values if the eigenvalues below it were the Ritz values
// below it: just above the values within the band of the last wanted one, the gap at which the
// Lehmann bounds certify doubled, at least 1e-4 above them and at most half way to the next value;
// else under the last value by the band, where the count alone certifies the ranks within it;
// else above a higher value. Empty when no shift would do yet.
std::optional<CertifyingShift> certifying_shift(const RitzGrams& grams, std::span<const double> theta, int wanted,
                                                double band, double delta);

}  // namespace klt
