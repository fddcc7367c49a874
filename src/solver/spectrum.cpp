// Response spectrum analysis: spectra, damping, participation factors, effective masses,
// significant modes, and the modal data block record.
#include "solver/spectrum.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "job/solver_error.hpp"

namespace klt {

namespace {

// Turns modal results into a response spectrum record. The eigenvalues give frequencies and
// damping, the accumulated mass sums give participation factors and effective masses, and the
// spectrum gives a displacement per mode; participation times displacement is the modal
// coefficient. spectrum_analysis drives this and needs mass sums already completed by
// add_mode_masses, which can be fed one group of equations at a time. The resulting block is
// written and read through a single field walk, so both directions share one layout.
constexpr double hz_per_rad = 0.159154943;       // 1 / (2 pi)
constexpr double pi = 3.141592654;
constexpr double mass_damping_term = 0.07957747151;  // 1 / (4 pi)
// Stands in for the logarithm of zero or a negative number, so a zero table value acts as 1e-20 in
// the logarithmic interpolation.
constexpr double log_of_nothing = -20;

// Little-endian byte writer and reader over the record.
class ByteCursor {
public:
    // Each constructor sets one span and leaves the other empty: a cursor built on writable bytes
    // is for put, one built on const bytes for get.
    explicit ByteCursor(std::span<std::byte> out) : out_(out) {}
    explicit ByteCursor(std::span<const std::byte> in) : in_(in) {}

    void put(std::int32_t v) { put_bits(static_cast<std::uint32_t>(v), 4); }
    void put(double v) { put_bits(std::bit_cast<std::uint64_t>(v), 8); }
    template <std::size_t N>
    void put(const std::array<double, N>& a) {
        for (double v : a) put(v);
    }
    void put(const std::array<char, 96>& c) {
        for (char ch : c) out_[at_++] = static_cast<std::byte>(ch);
    }

    void get(std::int32_t& v) { v = static_cast<std::int32_t>(get_bits(4)); }
    void get(double& v) { v = std::bit_cast<double>(get_bits(8)); }
    template <std::size_t N>
    void get(std::array<double, N>& a) {
        for (double& v : a) get(v);
    }
    void get(std::array<char, 96>& c) {
        for (char& ch : c) ch = static_cast<char>(in_[at_++]);
    }

    std::size_t offset() const { return at_; }

private:
    // Shifting takes the lowest byte first whatever the host's byte order: 0x01020304 is stored as
    // 04 03 02 01.
    void put_bits(std::uint64_t bits, int bytes) {
        for (int b = 0; b < bytes; ++b) out_[at_++] = static_cast<std::byte>(bits >> (8 * b));
    }
    std::uint64_t get_bits(int bytes) {
        std::uint64_t bits = 0;
        for (int b = 0; b < bytes; ++b) bits |= std::to_integer<std::uint64_t>(in_[at_++]) << (8 * b);
        return bits;
    }

    std::span<std::byte> out_;
    std::span<const std::byte> in_;
    std::size_t at_ = 0;
};

// Both directions walk the fields in record order, so one list serves encoder and decoder.
template <typename Block>
void walk_modal_data_block([[maybe_unused]] ByteCursor& c, Block& b, auto&& visit) {
    // The order of these visits is the record layout; moving or inserting one changes every later
    // offset and makes existing records unreadable.
    visit(b.mu);
    visit(b.mode_factor);
    visit(b.frequency);
    visit(b.damping);
    for (auto& a : b.effective_mass) visit(a);
    for (auto& a : b.participation) visit(a);
    for (auto& a : b.modal_coefficient) visit(a);
    for (auto& a : b.spectral_displacement) visit(a);
    assert(c.offset() == 14400);
    visit(b.rule);
    visit(b.direction_count);
    visit(b.iterations);
    visit(b.significant_count);
    visit(b.convergence);
    visit(b.direction);
    visit(b.scale);
    visit(b.threshold);
    visit(b.total_mass);
    visit(b.mass_ratio_sum);
    visit(b.significant_ratio_sum);
    // The scalar part takes 160 bytes: four 4-byte integers (16) and eighteen doubles (144).
    assert(c.offset() == 14560);
    visit(b.flags);
    assert(c.offset() == modal_data_block_bytes);
}

}  // namespace

// A negative point count passes because it selects the unit spectrum, and d3 may have either sign
// because the sign selects the damping model.
void check_spectrum_card(const SpectrumCard& card) {
    if (card.kind < 0 || card.kind > 2 || card.points > max_spectrum_points || card.scale == 0 || card.rule >= 4 ||
        card.d1 < 0 || card.d2 < 0)
        report_solver_error(spectrum_card_value);
}

// Without a direction vector the three axes are excited separately and the direction stays zero,
// which also zeroes the combined slot 3 later on. Otherwise there is one excitation along the
// normalised absolute components: (3, -4, 0) gives (0.6, 0.8, 0).
Excitation excitation_of(const SpectrumCard& card) {
    const auto& d = card.direction;
    const double s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(s2 > 0)) return {3, {0, 0, 0}};
    const double s = std::sqrt(s2);
    return {1, {std::abs(d[0]) / s, std::abs(d[1]) / s, std::abs(d[2]) / s}};
}

double mode_frequency(double mu) {
    if (!(mu > 0)) report_solver_error(mode_without_frequency);
    return hz_per_rad / std::sqrt(mu);
}

double modal_damping(const SpectrumCard& card, double f, double f1) {
    // Constant damping plus a stiffness-proportional term growing with f and a mass-proportional
    // term falling with f.
    if (card.d3 >= 0) return card.d1 + card.d2 * pi * f + card.d3 * mass_damping_term / f;
    // A negative d3 gives two damping levels split at |d3| times the first mode's frequency: with
    // d3 = -2 and f1 = 3 Hz, modes up to 6 Hz get d2 and higher ones d1.
    return f <= std::abs(card.d3) * f1 ? card.d2 : card.d1;
}

void check_analytic_spectrum(const AnalyticSpectrum& s) {
    // tb must be strictly positive because the rising branch divides by it; equal later corners
    // merely leave a branch empty.
    if (!(0 < s.tb && s.tb <= s.tc && s.tc <= s.td)) report_solver_error(spectrum_corner_periods);
}

double analytic_spectrum_value(const AnalyticSpectrum& s, double period, double damping) {
    // A negative q_star asks for its magnitude to be corrected for damping. The factor is 1 at
    // 0.05 damping, about 0.632 at 0.20, and never falls below 0.55, the root of 0.3025.
    const double q = s.q_star >= 0 ? s.q_star
                                   : std::abs(s.q_star) * std::sqrt(std::max(0.1 / (damping + 0.05), 0.3025));
    double v = 0;
    if (period < s.tb)
        v = (1 + (q - 1) * period / s.tb) * s.s_star;
    else if (period < s.tc)
        v = s.s_star * q;
    else if (period < s.td)
        v = s.s_star * q * s.tc / period;
    else
        v = s.s_star * q * s.tc * s.td / (period * period);
    // The branches meet at the corner periods; the floor s_min applies to all of them.
    return std::max(v, s.s_min);
}

// Periods may repeat but not decrease, since the interpolation searches them in order.
void check_spectrum_table(std::span<const double> periods, std::span<const double> values) {
    double previous = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        if (values[i] < 0 || periods[i] < previous) report_solver_error(spectrum_table_value);
        previous = periods[i];
    }
}

// Needs at least one point and holds the end values outside the table. Inside it, a repeated x is
// a jump: exactly at that x the first of its ordinates is returned, just beyond it the line starts
// from the last.
double interpolate_table(std::span<const double> x, std::span<const double> y, double at) {
    const std::size_t n = x.size();
    if (at <= x[0]) return y[0];
    if (at >= x[n - 1]) return y[n - 1];
    std::size_t k = 0;
    while (k + 1 < n && x[k + 1] < at) ++k;
    if (x[k + 1] == x[k]) return y[k];
    return y[k] + (y[k + 1] - y[k]) * (at - x[k]) / (x[k + 1] - x[k]);
}

double log10_or_floor(double v) { return v > 0 ? std::log10(v) : log_of_nothing; }

double spectrum_value(const SpectrumCard& card, const DirectionSpectrum& spectrum, double period, double damping) {
    if (card.points < 0) return 1;
    if (card.points == 0) return analytic_spectrum_value(spectrum.analytic, period, damping);
    const std::size_t n = std::min<std::size_t>(card.points, spectrum.periods.size());
    std::vector<double> lx(n), ly(n);
    for (std::size_t i = 0; i < n; ++i) {
        lx[i] = log10_or_floor(spectrum.periods[i]);
        ly[i] = log10_or_floor(spectrum.values[i]);
    }
    // Interpolation is linear in log-log scale: between (0.1, 1) and (10, 100), period 1 gives 10.
    return std::pow(10.0, interpolate_table(lx, ly, log10_or_floor(period)));
}

std::vector<double> spectral_values(const SpectrumCard& card, const DirectionSpectrum& spectrum,
                                    std::span<const double> mu, std::span<const double> frequency,
                                    std::span<const double> damping) {
    if (card.points == 0) check_analytic_spectrum(spectrum.analytic);
    if (card.points > 0) {
        assert(spectrum.periods.size() >= static_cast<std::size_t>(card.points));
        check_spectrum_table(std::span(spectrum.periods).first(card.points),
                             std::span(spectrum.values).first(card.points));
    }
    std::vector<double> sd(mu.size());
    for (std::size_t m = 0; m < mu.size(); ++m) {
        // Converts the ordinate to a displacement: kind 0 already is one, kind 1 is a velocity
        // divided by omega, kind 2 an acceleration divided by omega squared. With mu = 0.01, an
        // ordinate of 2 becomes 2, 0.2 or 0.02 at unit scale.
        const double base = card.kind == 0 ? card.scale
                            : card.kind == 1 ? card.scale * std::sqrt(mu[m])
                                             : card.scale * mu[m];
        sd[m] = base * spectrum_value(card, spectrum, 1 / frequency[m], damping[m]);
    }
    return sd;
}

ModeMassSums::ModeMassSums(int modes)
    : generalised_mass(modes), excitation{std::vector<double>(modes), std::vector<double>(modes),
                                          std::vector<double>(modes)} {}

// Adds to the sums, so each equation must be passed exactly once over all calls. Mode shapes are
// stored by column, ld values apart, and directions must lie in 0 to 3.
void add_mode_masses(ModeMassSums& sums, std::span<const double> shapes, std::size_t ld, std::size_t rows,
                     std::span<const double> masses, std::span<const int> directions,
                     std::span<const double> mode_factors) {
    for (std::size_t r = 0; r < rows; ++r)
        if (directions[r] > 0) sums.total_mass[directions[r] - 1] += masses[r];
    for (std::size_t m = 0; m < mode_factors.size(); ++m) {
        const double factor = mode_factors[m];
        const double* shape = shapes.data() + m * ld;
        double generalised = 0;
        std::array<double, 4> excitation{};  // slot 0 collects the equations without a direction
        for (std::size_t r = 0; r < rows; ++r) {
            const double phi = factor * shape[r];
            const double phi_m = phi * masses[r];
            generalised += phi_m * phi;
            excitation[directions[r]] += phi_m;
        }
        // Uses the shape scaled by its mode factor, so this sum varies with the factor squared and
        // the excitation sums with the factor itself.
        sums.generalised_mass[m] += generalised;
        for (int d = 0; d < 3; ++d) sums.excitation[d][m] += excitation[d + 1];
    }
}

bool excitation_without_mass(const ModalDataBlock& block) {
    const auto& m = block.total_mass;
    const double excited = block.direction_count == 1 ? m[3] : std::max({m[0], m[1], m[2]});
    // The limit is relative to the model's total mass, and <= makes a model with no mass at all
    // count as true.
    return excited <= 1e-12 * (std::abs(m[0]) + std::abs(m[1]) + std::abs(m[2]));
}

std::vector<int> equation_directions(std::span<const int> node_equations, int node_count, int equation_count) {
    std::vector<int> directions(equation_count, 0);
    for (int d = 0; d < 3; ++d)
        for (int n = 0; n < node_count; ++n) {
            // Equation numbers are 1-based and grouped by direction, all nodes of one before the
            // next: with 10 nodes, index 12 is the third node's second direction. If directions
            // share an equation, the last one wins.
            const int eq = node_equations[d * node_count + n];
            if (eq > 0 && eq <= equation_count) directions[eq - 1] = d + 1;
        }
    return directions;
}

std::array<std::byte, modal_data_block_bytes> encode_modal_data_block(const ModalDataBlock& block) {
    std::array<std::byte, modal_data_block_bytes> bytes{};
    ByteCursor c{std::span<std::byte>(bytes)};
    walk_modal_data_block(c, block, [&c](const auto& field) { c.put(field); });
    return bytes;
}

ModalDataBlock decode_modal_data_block(std::span<const std::byte, modal_data_block_bytes> bytes) {
    ModalDataBlock block;
    ByteCursor c{std::span<const std::byte>(bytes)};
    walk_modal_data_block(c, block, [&c](auto& field) { c.get(field); });
    return block;
}

ModalDataBlock spectrum_analysis(const SpectrumCard& card, const SpectrumInput& in) {
    check_spectrum_card(card);
    const auto& sums = *in.masses;
    const std::size_t nf = std::min<std::size_t>(in.mu.size(), max_modes);
    const Excitation ex = excitation_of(card);

    ModalDataBlock b;
    b.rule = card.rule;
    b.direction_count = ex.direction_count;
    b.iterations = in.iterations;
    b.convergence = in.convergence;
    b.direction = ex.direction;
    b.scale = card.scale;
    b.threshold = card.threshold;
    std::copy_n(in.mu.begin(), nf, b.mu.begin());
    std::copy_n(in.mode_factors.begin(), nf, b.mode_factor.begin());

    const auto& dir = ex.direction;
    for (int d = 0; d < 3; ++d) b.total_mass[d] = sums.total_mass[d];
    // Weights each axis mass by its direction component: 100 on every axis with (0.6, 0.8, 0)
    // gives 100.
    b.total_mass[3] = std::sqrt(std::pow(sums.total_mass[0] * dir[0], 2) + std::pow(sums.total_mass[1] * dir[1], 2) +
                                std::pow(sums.total_mass[2] * dir[2], 2));

    for (std::size_t m = 0; m < nf; ++m) b.frequency[m] = mode_frequency(b.mu[m]);
    for (std::size_t m = 0; m < nf; ++m) {
        const double f = b.frequency[m];
        const bool within_limit = card.frequency_limit <= 0 || f <= card.frequency_limit;
        b.damping[m] = modal_damping(card, f, b.frequency[0]);

        const double gm = sums.generalised_mass[m];
        for (int d = 0; d < 3; ++d) {
            const double l = sums.excitation[d][m];
            b.participation[d][m] = l / gm;
            // Equals l squared over gm, which does not depend on how the mode shape is scaled: l =
            // 4 and gm = 2 give participation 2 and effective mass 8.
            b.effective_mass[d][m] = l * b.participation[d][m];
        }
        const double gamma_d = b.participation[0][m] * dir[0] + b.participation[1][m] * dir[1] +
                               b.participation[2][m] * dir[2];
        b.participation[3][m] = gamma_d;
        b.effective_mass[3][m] = gm * gamma_d * gamma_d;

        // A direction without mass takes no part in the sums or in significance.
        bool significant = false;
        for (int d = 0; d < 4; ++d) {
            if (!(b.total_mass[d] > 0)) continue;
            const double ratio = b.effective_mass[d][m] / b.total_mass[d];
            // Counts every mode, including those above the frequency limit; only the significant
            // sum below respects the limit and the threshold.
            b.mass_ratio_sum[d] += ratio;
            if (within_limit && ratio >= card.threshold) {
                b.significant_ratio_sum[d] += ratio;
                significant = true;
            }
        }
        b.flags[m] = significant ? 'Y' : 'N';
        if (significant) ++b.significant_count;
    }

    const auto mu = std::span<const double>(b.mu).first(nf);
    const auto freq = std::span<const double>(b.frequency).first(nf);
    const auto damp = std::span<const double>(b.damping).first(nf);
    const DirectionSpectrum unit_spectrum{};
    for (int i = 0; i < ex.direction_count; ++i) {
        // With a negative point count in.spectra is not read; otherwise it must hold one spectrum
        // per excitation direction.
        const auto& spectrum = card.points < 0 ? unit_spectrum : in.spectra[i];
        const auto sd = spectral_values(card, spectrum, mu, freq, damp);
        std::copy(sd.begin(), sd.end(), b.spectral_displacement[i].begin());
    }
    // A single excitation has one spectrum, so its values are copied to the other slots for the
    // coefficient loop below, which reads all four.
    if (ex.direction_count == 1)
        for (int g = 1; g < 4; ++g) b.spectral_displacement[g] = b.spectral_displacement[0];

    for (int g = 0; g < 4; ++g)
        for (std::size_t m = 0; m < nf; ++m)
            b.modal_coefficient[g][m] = b.participation[g][m] * b.spectral_displacement[g][m];
    return b;
}

}  // namespace klt
