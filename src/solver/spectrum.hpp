// Response spectrum analysis: spectra, damping, participation factors, effective masses,
// significant modes, and the modal data block record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace klt {

inline constexpr int max_modes = 90;
inline constexpr int max_spectrum_points = 60;
inline constexpr std::size_t modal_data_block_bytes = 14656;

enum SpectrumError : int {
    spectrum_card_value = 46,     // a spectrum card value out of range
    spectrum_table_value = 48,    // negative table value or decreasing periods
    spectrum_corner_periods = 49, // not 0 < TB <= TC <= TD
    mode_without_frequency = 60,  // a mode with mu <= 0 has no frequency
};

// The spectrum card, as read.
struct SpectrumCard {
    int kind = 0;                 // 0 displacement, 1 velocity, 2 acceleration
    int points = 0;               // NPT: < 0 unit spectrum, 0 analytic, > 0 table points
    std::array<double, 3> direction{};
    double scale = 0;
    int rule = 0;                 // combination rule code
    double threshold = 0;         // smallest Meff / Mtot of a significant mode
    double frequency_limit = 0;   // <= 0: none
    double d1 = 0, d2 = 0, d3 = 0;  // damping values
};

// Error 46 for a card value out of range.
void check_spectrum_card(const SpectrumCard& card);

// The excitation: one direction D (normalised, components made non-negative), or the three
// directions X, Y, Z at once with a zero direction vector.
struct Excitation {
    int direction_count = 3;
    std::array<double, 3> direction{};
};
Excitation excitation_of(const SpectrumCard& card);

// Frequency in Hz of a mode with mu = 1 / omega^2; error 60 when mu is not above 0.
double mode_frequency(double mu);

// Damping ratio of a mode at frequency f (f1 the first mode's frequency): constant plus stiffness
// and mass proportional terms when d3 >= 0, else d2 up to |d3| f1 and d1 above.
double modal_damping(const SpectrumCard& card, double f, double f1);

struct AnalyticSpectrum {
    double tb = 0, tc = 0, td = 0, s_star = 0, q_star = 0, s_min = 0;
};
// Error 49 unless 0 < TB <= TC <= TD.
void check_analytic_spectrum(const AnalyticSpectrum& s);
// Spectral value at period T for damping xi; a negative Q* is scaled by the damping.
double analytic_spectrum_value(const AnalyticSpectrum& s, double period, double damping);

// Error 48 on a negative value, a negative first period or a period below the one before.
void check_spectrum_table(std::span<const double> periods, std::span<const double> values);

// Piecewise linear y(x) clamped to the end ordinates; the segment starts at the last abscissa below x.
double interpolate_table(std::span<const double> abscissae, std::span<const double> ordinates, double x);

// Base-10 logarithm, or -20 when v is not positive.
double log10_or_floor(double v);

// One excitation direction's spectrum shape: unit, analytic or tabular (by the card's NPT).
struct DirectionSpectrum {
    AnalyticSpectrum analytic;
    std::vector<double> periods;
    std::vector<double> values;
};

// Spectral value S at period T: 1 (unit), the analytic formula, or the log-log table interpolation.
double spectrum_value(const SpectrumCard& card, const DirectionSpectrum& spectrum, double period, double damping);

// SD of each mode: base (scale, scale sqrt(mu) or scale mu by kind) times S at T = 1 / f.
std::vector<double> spectral_values(const SpectrumCard& card, const DirectionSpectrum& spectrum,
                                    std::span<const double> mu, std::span<const double> frequency,
                                    std::span<const double> damping);

// Sums over the equations: generalised mass, excitation L_d = sum phi M in each global direction,
// and total mass per direction. Mode shapes are scaled by their mode factor.
struct ModeMassSums {
    std::vector<double> generalised_mass;             // per mode
    std::array<std::vector<double>, 3> excitation;    // L_X, L_Y, L_Z per mode
    std::array<double, 3> total_mass{};

    explicit ModeMassSums(int modes);
};

// Adds one block of equations: shapes(r, m) at m * ld + r for the first `rows` rows, the mass
// diagonal and the direction (1-3, 0 for none) of each row.
void add_mode_masses(ModeMassSums& sums, std::span<const double> shapes, std::size_t ld, std::size_t rows,
                     std::span<const double> masses, std::span<const int> directions,
                     std::span<const double> mode_factors);

// Direction of each equation from freedoms 1-3 of the node equation table (freedom 1 of every node,
// then freedom 2, then freedom 3): 1, 2, 3 for a translation equation, 0 otherwise.
std::vector<int> equation_directions(std::span<const int> node_equations, int node_count, int equation_count);

// The modal data block: 14656 bytes, little-endian.
//
//   offset  contents
//       0   mu = 1 / omega^2                    (90 doubles each array)
//     720   mode factor
//    1440   frequency f (Hz)
//    2160   damping ratio
//    2880   effective mass X, Y, Z, D           (4 arrays)
//    5760   participation factor X, Y, Z, D
//    8640   modal coefficient Gamma SD X, Y, Z, D
//   11520   spectral displacement SD X, Y, Z, D
//   14400   int32 rule, direction count, iterations, significant modes
//   14416   convergence measure
//   14424   DX, DY, DZ as used
//   14448   scale, threshold
//   14464   total mass X, Y, Z, D
//   14496   sum of Meff / Mtot over all modes X, Y, Z, D
//   14528   the same over the significant modes
//   14560   96 flag characters, 'Y' or 'N' per mode
inline constexpr std::array<char, 96> blank_mode_flags = [] {
    std::array<char, 96> f{};
    f.fill(' ');
    return f;
}();

struct ModalDataBlock {
    using ModeArray = std::array<double, max_modes>;
    ModeArray mu{};
    ModeArray mode_factor{};
    ModeArray frequency{};
    ModeArray damping{};
    std::array<ModeArray, 4> effective_mass{};
    std::array<ModeArray, 4> participation{};
    std::array<ModeArray, 4> modal_coefficient{};
    std::array<ModeArray, 4> spectral_displacement{};
    std::int32_t rule = 0;
    std::int32_t direction_count = 0;
    std::int32_t iterations = 0;
    std::int32_t significant_count = 0;
    double convergence = 0;
    std::array<double, 3> direction{};
    double scale = 0;
    double threshold = 0;
    std::array<double, 4> total_mass{};
    std::array<double, 4> mass_ratio_sum{};
    std::array<double, 4> significant_ratio_sum{};
    std::array<char, 96> flags = blank_mode_flags;  // places past the computed modes stay blank

    bool significant(int mode) const { return flags[mode] == 'Y'; }
};

// True when the excitation finds no mass to shake: the total mass along the one direction D, or
// along each of X, Y and Z, is zero or within round-off of the translational masses' sum. Every
// mode's participation is then nought and the combined results are empty.
bool excitation_without_mass(const ModalDataBlock& block);

std::array<std::byte, modal_data_block_bytes> encode_modal_data_block(const ModalDataBlock& block);
ModalDataBlock decode_modal_data_block(std::span<const std::byte, modal_data_block_bytes> bytes);

// Everything the analysis needs besides the spectrum card: arrays 1 and 2 of the block (mu and
// mode factor per computed mode), the mass sums, one spectrum per excitation direction (1 or 3;
// ignored for a unit spectrum), and the subspace iteration's count and convergence measure.
struct SpectrumInput {
    std::span<const double> mu;
    std::span<const double> mode_factors;
    const ModeMassSums* masses = nullptr;
    std::span<const DirectionSpectrum> spectra;
    int iterations = 0;
    double convergence = 0;
};

// The modal data block of a response spectrum analysis: frequencies, damping, participation
// factors, effective masses and their sums, significant-mode flags, spectral displacements and
// modal coefficients. Errors 46 (card), 48, 49 (spectra) and 60 (mu <= 0).
ModalDataBlock spectrum_analysis(const SpectrumCard& card, const SpectrumInput& input);

}  // namespace klt
