// Response spectra, damping, participation and effective masses, and the modal data block.
#include "solver/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "job/solver_error.hpp"
#include "support/report_text.hpp"

namespace klt {
namespace {

using test::solver_error_code;

// Checks response spectrum analysis from the limits of the input card up to the encoded result
// block. Tests that need a card start from one valid card and change just the fields under test.
// The first cases pin the helpers one by one; the spectrum_analysis cases then combine them on a
// two-mode model with sums small enough to work out by hand. The last test fixes the byte offsets
// of the modal data block and reads it back. Error code 0 means that the call threw nothing.
SpectrumCard valid_card() {
    SpectrumCard c;
    c.kind = 2;
    c.points = -1;
    c.scale = 9.81;
    return c;
}

TEST(SpectrumCard, OutOfRangeValuesAreError46) {
    using Change = void (*)(SpectrumCard&);
    const Change bad[] = {
        [](SpectrumCard& c) { c.kind = -1; }, [](SpectrumCard& c) { c.kind = 3; },
        [](SpectrumCard& c) { c.points = 61; }, [](SpectrumCard& c) { c.scale = 0; },
        [](SpectrumCard& c) { c.rule = 4; },   [](SpectrumCard& c) { c.d1 = -0.01; },
        [](SpectrumCard& c) { c.d2 = -0.01; },
    };
    EXPECT_EQ(solver_error_code([] { check_spectrum_card(valid_card()); }), 0);
    for (auto change : bad) {
        auto c = valid_card();
        change(c);
        EXPECT_EQ(solver_error_code([&] { check_spectrum_card(c); }), 46);
    }
    auto c = valid_card();
    // A negative d3 passes, unlike a negative d1 or d2, because its sign selects the two-level
    // damping rule.
    c.points = 60, c.rule = -30, c.d3 = -2;  // limits that are still valid
    EXPECT_EQ(solver_error_code([&] { check_spectrum_card(c); }), 0);
}

TEST(SpectrumCard, ExcitationDirection) {
    auto c = valid_card();
    c.direction = {0, 0, 2};
    EXPECT_EQ(excitation_of(c).direction_count, 1);
    EXPECT_EQ(excitation_of(c).direction, (std::array<double, 3>{0, 0, 1}));
    // The vector is divided by its length 5 and loses its signs, so (-3, 4, 0) gives (0.6, 0.8,
    // 0).
    c.direction = {-3, 4, 0};
    EXPECT_EQ(excitation_of(c).direction, (std::array<double, 3>{0.6, 0.8, 0}));
    c.direction = {0, 0, 0};
    EXPECT_EQ(excitation_of(c).direction_count, 3);
}

TEST(ModalDamping, ProportionalAndTwoLevelRules) {
    auto c = valid_card();
    c.d1 = 0.02, c.d2 = 0.001, c.d3 = 0.5;
    // At 4 Hz the three parts are 0.02 + 0.01257 + 0.00995 = 0.04251. The last argument, the first
    // mode's frequency, plays no part while d3 is positive.
    EXPECT_NEAR(modal_damping(c, 4, 1), 0.02 + 0.001 * std::numbers::pi * 4 + 0.5 / (4 * std::numbers::pi * 4), 1e-10);
    // d3 = -1.5 with f1 = 2 Hz: modes up to 3 Hz take d2, higher ones d1.
    c.d3 = -1.5;
    // The limit of 1.5 * 2 = 3 Hz belongs to the lower level: 3.0 takes d2, 3.01 already d1.
    EXPECT_EQ(modal_damping(c, 3.0, 2), 0.001);
    EXPECT_EQ(modal_damping(c, 3.01, 2), 0.02);
}

TEST(ModeFrequency, FromMuAndError60WithoutOne) {
    EXPECT_NEAR(mode_frequency(1 / (10.0 * 10.0)), 10 / (2 * std::numbers::pi), 1e-8);
    // NaN compares false with everything, so a check for mu <= 0 would let it through; the
    // condition has to demand mu > 0.
    for (double mu : {0.0, -1.0, std::nan("")}) EXPECT_EQ(solver_error_code([mu] { (void)mode_frequency(mu); }), 60);
}

TEST(AnalyticSpectrum, BranchesAndFloor) {
    // In order: corner periods 0.15, 0.5 and 2, the value 1 at period 0, the plateau 2.5, and a
    // floor of 0 that has no effect here.
    const AnalyticSpectrum s{0.15, 0.5, 2, 1, 2.5, 0};
    struct Case {
        double period, want;
    };
    // At 0.1 the value has risen two thirds of the way from 1 to 2.5, which is 2.0. The two
    // falling branches, 2.5 * 0.5 / T and 2.5 * 0.5 * 2 / T^2, both give 0.625 at T = 2, so the
    // curve has no jump there.
    const Case cases[] = {
        {0.1, 2.0},             // rising branch
        {0.3, 2.5},             // plateau
        {1.016642, 1.229538},   // 1/T branch
        {4.0, 2.5 * 0.5 * 2 / 16},  // 1/T^2 branch
        {0.0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(analytic_spectrum_value(s, c.period, 0.05), c.want, 1e-6) << c.period;

    auto floored = s;
    floored.s_min = 0.2;
    EXPECT_EQ(analytic_spectrum_value(floored, 4.0, 0.05), 0.2);

    // A negative Q* is scaled by the damping, not below 0.55.
    auto damped = s;
    // The factor is sqrt(0.10 / (0.05 + damping)): 1 at 0.05 and sqrt(0.5) at 0.15. At 0.30 it
    // would be 0.535, so 0.55 applies and the result is 1.375.
    damped.q_star = -2.5;
    EXPECT_NEAR(analytic_spectrum_value(damped, 0.3, 0.05), 2.5, 1e-12);
    EXPECT_NEAR(analytic_spectrum_value(damped, 0.3, 0.30), 1.375, 1e-12);
    EXPECT_NEAR(analytic_spectrum_value(damped, 0.3, 0.15), 2.5 * std::sqrt(0.5), 1e-12);
}

TEST(AnalyticSpectrum, CornerPeriodsOutOfOrderAreError49) {
    // One broken rule each: a first corner of 0, a first corner above the second, a third below
    // the second. Equal corners still pass.
    const AnalyticSpectrum bad[] = {{0, 0.5, 2, 1, 2.5, 0}, {0.6, 0.5, 2, 1, 2.5, 0}, {0.15, 0.5, 0.4, 1, 2.5, 0}};
    for (const auto& s : bad) EXPECT_EQ(solver_error_code([&] { check_analytic_spectrum(s); }), 49);
    EXPECT_EQ(solver_error_code([] { check_analytic_spectrum({0.5, 0.5, 0.5, 1, 1, 0}); }), 0);
}

TEST(TabularSpectrum, InterpolationAndChecks) {
    const std::vector<double> x{1, 2, 2, 4}, y{10, 20, 30, 50};
    EXPECT_EQ(interpolate_table(x, y, 0.5), 10);
    EXPECT_EQ(interpolate_table(x, y, 1.5), 15);
    EXPECT_EQ(interpolate_table(x, y, 2), 20);   // the segment before the repeated abscissa
    EXPECT_EQ(interpolate_table(x, y, 3), 40);
    EXPECT_EQ(interpolate_table(x, y, 9), 50);

    EXPECT_EQ(log10_or_floor(100), 2);
    // Zero has no logarithm; the floor lets a zero ordinate take part in log-log interpolation,
    // where it comes back as 1e-20.
    EXPECT_EQ(log10_or_floor(0), -20);

    auto card = valid_card();
    card.points = 4;
    const DirectionSpectrum s{{}, {0.1, 0.5, 1.0, 2.0}, {1, 0, 1, 4}};
    EXPECT_DOUBLE_EQ(spectrum_value(card, s, 0.05, 0.05), 1);       // below the first period
    EXPECT_DOUBLE_EQ(spectrum_value(card, s, 3.0, 0.05), 4);        // above the last
    EXPECT_NEAR(spectrum_value(card, s, 0.5, 0.05), 1e-20, 1e-30);  // a zero value
    // The square root of 2 is the middle of 1 and 2 on a log scale, which gives the middle of 1
    // and 4, so 2; linear interpolation would give about 2.24.
    EXPECT_NEAR(spectrum_value(card, s, std::sqrt(2.0), 0.05), 2, 1e-12);  // log-log midpoint

    const double periods[] = {0.1, 0.2};
    const double good[] = {1, 0};
    EXPECT_EQ(solver_error_code([&] { check_spectrum_table(periods, good); }), 0);
    const double negative[] = {1, -0.1};
    EXPECT_EQ(solver_error_code([&] { check_spectrum_table(periods, negative); }), 48);
    const double decreasing[] = {0.2, 0.1};
    EXPECT_EQ(solver_error_code([&] { check_spectrum_table(decreasing, good); }), 48);
    const double negative_first[] = {-0.1, 0.1};
    EXPECT_EQ(solver_error_code([&] { check_spectrum_table(negative_first, good); }), 48);
}

TEST(SpectralValues, BaseByKind) {
    // mu 0.04 and 0.01 stand for 5 and 10 rad/s, and f repeats them in Hz, since 0.159154943 is 1
    // / (2 pi). Both lists must describe the same modes.
    const std::vector<double> mu{0.04, 0.01}, f{0.159154943 / 0.2, 0.159154943 / 0.1}, xi{0.05, 0.05};
    auto card = valid_card();  // kind 2, unit spectrum, scale 9.81
    const DirectionSpectrum none;
    // Acceleration is turned into displacement by the factor mu. Kind 1 below takes sqrt(mu), 0.2
    // and 0.1, and kind 0 is a displacement already.
    EXPECT_EQ(spectral_values(card, none, mu, f, xi), (std::vector<double>{9.81 * 0.04, 9.81 * 0.01}));
    card.kind = 1;
    EXPECT_EQ(spectral_values(card, none, mu, f, xi), (std::vector<double>{9.81 * 0.2, 9.81 * 0.1}));
    card.kind = 0;
    card.points = 0;
    const DirectionSpectrum analytic{{0.15, 0.5, 2, 1, 2.5, 0}, {}, {}};
    const auto sd = spectral_values(card, analytic, mu, f, xi);
    EXPECT_NEAR(sd[0], 9.81 * 2.5 * 0.5 / 1.2566370, 1e-5);                    // T = 0.4 pi
    EXPECT_NEAR(sd[1], 9.81 * 2.5 * 0.5 / 0.6283185, 1e-5);                    // T = 0.2 pi
    const DirectionSpectrum bad{{0.6, 0.5, 2, 1, 2.5, 0}, {}, {}};
    EXPECT_EQ(solver_error_code([&] { (void)spectral_values(card, bad, mu, f, xi); }), 49);
}

TEST(ModeMasses, EquationDirectionsAndBlockedSums) {
    // Freedom 1 of nodes 1, 2, then freedom 2, then freedom 3; a tied freedom (negative) has none.
    const std::vector<int> table{1, 3, 0, 4, 2, -5};
    // The table lists all nodes of one freedom before the next, while the result goes by equation:
    // equation 2 stands under freedom 3 and gets 3.
    EXPECT_EQ(equation_directions(table, 2, 4), (std::vector<int>{1, 3, 1, 2}));

    // Three equations along X, Y, Z; mode 1 (1, 0, 0.5), mode 2 (0, 0.5, 0) with mode factor 2.
    const std::vector<double> shapes{1, 0, 0.5, 0, 0.5, 0}, masses{2, 3, 4}, factors{1, 2};
    // The factor scales a shape before the sums, so mode 2 counts as (0, 1, 0) with mass 3. Mode 1
    // gives 2 * 1 + 4 * 0.25 = 3 and excites X by 2 and Z by 4 * 0.5 = 2.
    const std::vector<int> dirs{1, 2, 3};
    ModeMassSums whole(2);
    add_mode_masses(whole, shapes, 3, 3, masses, dirs, factors);
    EXPECT_EQ(whole.generalised_mass, (std::vector<double>{3, 3}));
    EXPECT_EQ(whole.excitation[0], (std::vector<double>{2, 0}));
    EXPECT_EQ(whole.excitation[1], (std::vector<double>{0, 3}));
    EXPECT_EQ(whole.excitation[2], (std::vector<double>{2, 0}));
    EXPECT_EQ(whole.total_mass, (std::array<double, 3>{2, 3, 4}));

    // The same rows in two blocks of two (the second one partly used).
    ModeMassSums blocked(2);
    // The second block has room for two rows but uses one. The 9s, the mass 7 and its direction 1
    // belong to the unused row; counting it would raise the X total from 2 to 9.
    const std::vector<double> b1{1, 0, 0, 0.5}, b2{0.5, 9, 0, 9};
    add_mode_masses(blocked, b1, 2, 2, std::vector<double>{2, 3}, std::vector<int>{1, 2}, factors);
    add_mode_masses(blocked, b2, 2, 1, std::vector<double>{4, 7}, std::vector<int>{3, 1}, factors);
    EXPECT_EQ(blocked.generalised_mass, whole.generalised_mass);
    EXPECT_EQ(blocked.excitation, whole.excitation);
    EXPECT_EQ(blocked.total_mass, whole.total_mass);
}

struct TwoModes {
    std::vector<double> mu{0.04, 0.01}, factors{1, 2};
    ModeMassSums sums{2};
    TwoModes() {
        const std::vector<double> shapes{1, 0, 0.5, 0, 0.5, 0}, masses{2, 3, 4};
        add_mode_masses(sums, shapes, 3, 3, masses, std::vector<int>{1, 2, 3}, factors);
    }
    // The input points at sums inside this object, so the object has to outlive it.
    SpectrumInput input() const { return {mu, factors, &sums, {}, 7, 1e-9}; }
};

TEST(SpectrumAnalysis, OneDirectionParticipationAndSignificance) {
    const TwoModes m;
    auto card = valid_card();  // acceleration, unit spectrum, 9.81
    card.direction = {0, 0, 2};
    // Between Z's ratio 1/3 and X's 2/3, so mode 1 passes in one direction and not in the other.
    card.threshold = 0.5;
    card.rule = -12;
    const auto b = spectrum_analysis(card, m.input());

    EXPECT_EQ(b.direction_count, 1);
    EXPECT_EQ(b.rule, -12);
    EXPECT_EQ(b.iterations, 7);
    EXPECT_NEAR(b.frequency[0], 5 / (2 * std::numbers::pi), 1e-8);
    EXPECT_EQ(b.mode_factor[1], 2);
    // Mode 1: generalised mass 3, L_X = L_Z = 2; mode 2: L_Y = 3.
    EXPECT_DOUBLE_EQ(b.participation[0][0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(b.effective_mass[0][0], 4.0 / 3);
    EXPECT_DOUBLE_EQ(b.participation[1][1], 1);
    EXPECT_DOUBLE_EQ(b.effective_mass[1][1], 3);
    // D = Z: Gamma_D = Gamma_Z, Meff_D = Meff_Z, Mtot_D = Mtot_Z.
    EXPECT_DOUBLE_EQ(b.participation[3][0], b.participation[2][0]);
    EXPECT_DOUBLE_EQ(b.effective_mass[3][0], b.effective_mass[2][0]);
    EXPECT_EQ(b.total_mass, (std::array<double, 4>{2, 3, 4, 4}));
    EXPECT_DOUBLE_EQ(b.mass_ratio_sum[0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(b.mass_ratio_sum[1], 1);
    // Mode 1 is significant by X (2/3), mode 2 by Y (1); Z's 1/3 stays out of the significant sum.
    EXPECT_EQ(b.flags[0], 'Y');
    EXPECT_EQ(b.flags[1], 'Y');
    EXPECT_EQ(b.flags[2], ' ');
    EXPECT_EQ(b.significant_count, 2);
    EXPECT_DOUBLE_EQ(b.significant_ratio_sum[2], 0);
    EXPECT_DOUBLE_EQ(b.mass_ratio_sum[2], 1.0 / 3);
    // SD = 9.81 mu in every column; coefficient = Gamma SD.
    for (int g = 0; g < 4; ++g) EXPECT_DOUBLE_EQ(b.spectral_displacement[g][1], 9.81 * 0.01);
    EXPECT_DOUBLE_EQ(b.modal_coefficient[3][0], (2.0 / 3) * 9.81 * 0.04);
    EXPECT_EQ(b.mu[2], 0);
}

TEST(SpectrumAnalysis, ThreeDirectionsLimitAndThreshold) {
    const TwoModes m;
    auto card = valid_card();
    // Each mode fails one test: mode 1 at 0.80 Hz is within the frequency limit but reaches just
    // 2/3, mode 2 reaches 1 but lies above the limit.
    card.threshold = 0.9;
    card.frequency_limit = 1.0;  // mode 2 at 1.59 Hz is out whatever its mass
    const auto b = spectrum_analysis(card, m.input());
    EXPECT_EQ(b.direction_count, 3);
    EXPECT_EQ(b.flags[0], 'N');  // 2/3 below the threshold
    EXPECT_EQ(b.flags[1], 'N');
    EXPECT_EQ(b.significant_count, 0);
    EXPECT_DOUBLE_EQ(b.mass_ratio_sum[1], 1);
    EXPECT_DOUBLE_EQ(b.significant_ratio_sum[1], 0);
    // Nothing in D.
    EXPECT_EQ(b.total_mass[3], 0);
    EXPECT_EQ(b.participation[3][0], 0);
    EXPECT_EQ(b.spectral_displacement[3][0], 0);
    EXPECT_EQ(b.modal_coefficient[3][0], 0);
    EXPECT_EQ(b.mass_ratio_sum[3], 0);
    EXPECT_DOUBLE_EQ(b.spectral_displacement[2][0], 9.81 * 0.04);
}

TEST(SpectrumAnalysis, ModeWithoutPositiveMuIsError60) {
    TwoModes m;
    m.mu[1] = 0;
    EXPECT_EQ(solver_error_code([&] { (void)spectrum_analysis(valid_card(), m.input()); }), 60);
}

TEST(ModalDataBlock, RoundTripAtItsOffsets) {
    ModalDataBlock b;
    // Grouped columns lie 100 apart, more than the 90 modes, so a swapped column or a shifted
    // offset shows up as a wrong number.
    for (int m = 0; m < max_modes; ++m) {
        b.mu[m] = 1.0 + m;
        b.mode_factor[m] = 2.0 + m;
        b.frequency[m] = 3.0 + m;
        b.damping[m] = 4.0 + m;
        for (int g = 0; g < 4; ++g) {
            b.effective_mass[g][m] = 100.0 * (g + 5) + m;
            b.participation[g][m] = 100.0 * (g + 9) + m;
            b.modal_coefficient[g][m] = 100.0 * (g + 13) + m;
            b.spectral_displacement[g][m] = 100.0 * (g + 17) + m;
        }
    }
    b.rule = -15, b.direction_count = 3, b.iterations = 12, b.significant_count = 2;
    b.convergence = 1.5e-7;
    b.direction = {0.6, 0.8, 0};
    b.scale = 9.81, b.threshold = 0.05;
    b.total_mass = {1, 2, 3, 4};
    b.mass_ratio_sum = {0.5, 0.6, 0.7, 0.8};
    b.significant_ratio_sum = {0.4, 0.3, 0.2, 0.1};
    b.flags[0] = 'Y', b.flags[1] = 'N', b.flags[89] = 'Y';

    const auto bytes = encode_modal_data_block(b);
    // Twenty columns of 90 doubles take 14400 bytes; four integers, 18 doubles and 90 flags bring
    // it to 14650, and the block ends at the next multiple of 8.
    ASSERT_EQ(bytes.size(), 14656u);
    // Puts the bytes together from the highest down, so the block is read as little-endian
    // whatever the machine's own byte order.
    auto f64 = [&bytes](std::size_t at) {
        std::uint64_t bits = 0;
        for (int k = 7; k >= 0; --k) bits = bits << 8 | std::to_integer<std::uint64_t>(bytes[at + k]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    auto i32 = [&bytes](std::size_t at) {
        std::uint32_t bits = 0;
        for (int k = 3; k >= 0; --k) bits = bits << 8 | std::to_integer<std::uint32_t>(bytes[at + k]);
        return static_cast<std::int32_t>(bits);
    };
    struct Real {
        std::size_t at;
        double want;
    };
    // Last columns and last entries are read too, where a wrong stride adds up: column 3 of the
    // spectral displacement starts at 11520 + 3 * 720 = 13680, and its mode 89 holds 2089.
    const Real reals[] = {{0, 1},        {720, 2},      {1440 + 8, 4},  {2160, 4},      {2880, 500},
                          {5040, 800},   {5760, 900},   {7920, 1200},   {8640, 1300},   {10800, 1600},
                          {11520, 1700}, {13680 + 8 * 89, 2089},        {14416, 1.5e-7}, {14424, 0.6},
                          {14432, 0.8},  {14448, 9.81}, {14456, 0.05},  {14464, 1},     {14488, 4},
                          {14496, 0.5},  {14528, 0.4},  {14552, 0.1}};
    for (const auto& r : reals) EXPECT_EQ(f64(r.at), r.want) << "offset " << r.at;
    EXPECT_EQ(i32(14400), -15);
    EXPECT_EQ(i32(14404), 3);
    EXPECT_EQ(i32(14408), 12);
    EXPECT_EQ(i32(14412), 2);
    EXPECT_EQ(static_cast<char>(bytes[14560]), 'Y');
    EXPECT_EQ(static_cast<char>(bytes[14561]), 'N');
    EXPECT_EQ(static_cast<char>(bytes[14562]), ' ');
    EXPECT_EQ(static_cast<char>(bytes[14560 + 89]), 'Y');

    const auto back = decode_modal_data_block(bytes);
    // Encoding again compares the stored bytes of all fields at once, also those not read by
    // offset above.
    EXPECT_EQ(encode_modal_data_block(back), bytes);
    EXPECT_EQ(back.modal_coefficient[2][45], b.modal_coefficient[2][45]);
    EXPECT_EQ(back.flags, b.flags);
}

}  // namespace
}  // namespace klt
