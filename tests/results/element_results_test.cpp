// Element results from hand-built element stress records: beams of both modules, plane, solid and
// shell points, the spectrum combination pass, and error 69.
#include "results/element_results.hpp"

#include "job/fields.hpp"
#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "results/result_stages.hpp"
#include "common/beam_records.hpp"
#include "results/stres_run.hpp"
#include "frame_stiffness.hpp"
#include "stres_job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string e12(double v) { return field_e(v + 0.0, 12, 4, 'D', true); }
std::string e13(double v) { return field_e(v + 0.0, 13, 4, 'D', true); }

// Stress records on unit 1, node records on units 2 and 7, and one static case with factor A = 1.
class RecordJob {
public:
    explicit RecordJob(int node_count) : run_(job_.job()) {
        UnitTable& units = job_.job().units;
        units.open_sequential(1, job_.file(".001"), FileStatus::replace);
        units.open_direct(static_results_unit, job_.file(".002"), node_record_bytes, FileStatus::unknown);
        units.open_direct(modal_results_unit, job_.file(".007"), node_record_bytes, FileStatus::unknown);
        run_.node_count = node_count;
        run_.load_case_count = 1;
        run_.combination_table.assign(11, 0.0);
        run_.combination_table[0] = 1.0;
        for (int option = 1; option <= stres_option_count; ++option) run_.options.set(option, true);
        for (int n = 1; n <= node_count; ++n) write_node_record(units[static_results_unit], n, 1, node_count, {});
    }

    RecordFile& stress() { return job_.job().units[1]; }
    StresRun& run() { return run_; }

    void group(int type, int count, int word5 = 0, int word6 = 0) {
        write_group_header(stress(), GroupHeader{type, count, 0, 0, word5, word6});
        ++job_.job().status.groups_done;
    }

    // Runs the static case and returns the report.
    std::string report(std::span<const double> solution = {}) {
        run_.pass.current = run_.pass.processed = 1;
        print_element_results(run_, solution);
        return job_.report();
    }
    std::string report_so_far() { return job_.report(); }

private:
    test::StresJob job_{""};
    StresRun run_;
};

ElementStressRecord stress_record(int rows, int material, int nd, std::vector<double> values) {
    ElementStressRecord r;
    r.stress_rows = rows;
    r.material = material;
    r.location.assign(static_cast<std::size_t>(nd), 0);
    r.values = std::move(values);
    return r;
}

// The numbers of the report line that starts with `prefix` (D exponents read as E).
std::vector<double> numbers_after(const std::string& report, const std::string& prefix, int skip = 0) {
    for (const auto& line : test::lines_of(report)) {
        if (line.rfind(prefix, 0) != 0 || skip-- > 0) continue;
        std::string rest = line.substr(prefix.size());
        for (char& c : rest)
            if (c == 'D') c = 'E';
        std::istringstream in(rest);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
    ADD_FAILURE() << "no line starting with '" << prefix << "'";
    return {};
}

// Propped cantilever as a BEAMX element writes it: end I on a prop (rotation 3 released), end J
// fixed, uniform load q along local 2 in set A, one station at 3L/8. Both nodes stay put.
constexpr double q = 2, span_l = 4, ei = 1000;

std::vector<double> propped_cantilever_first_record(bool with_stiffness) {
    std::vector<double> v(12 * 12 + 96 + beam_tail_size, 0.0);
    double* loads = v.data() + 144;  // set A: end forces of the propped member
    loads[1] = -3 * q * span_l / 8;
    loads[7] = -5 * q * span_l / 8;
    loads[11] = q * span_l * span_l / 8;
    double* tail = v.data() + 240;
    tail[0] = tail[4] = tail[8] = 1;                      // axes
    for (int i = 0; i < 12; ++i) tail[9 + 13 * i] = 1;    // end transform
    if (with_stiffness) {
        const auto k = test::frame_stiffness(1e5, 500, ei, ei, span_l);
        std::copy(k.begin(), k.end(), tail + 153);
    }
    double* fixed = tail + 297;                           // set A before condensation
    fixed[1] = fixed[7] = -q * span_l / 2;
    fixed[5] = -q * span_l * span_l / 12;
    fixed[11] = q * span_l * span_l / 12;
    const double last[8] = {span_l, 0, 0, 1, 1, 2, 1, 0};  // L, Beta2, Beta3, M, I, J, RELI, RELJ
    std::copy(last, last + 8, tail + 393);
    return v;
}

std::vector<double> propped_cantilever_stations() {
    std::vector<double> v(beam_station_record_size, 0.0);
    const double x = 3 * span_l / 8, e2 = x * x / (2 * ei);
    auto inf = [&v](int quantity, int j, double value) { v[static_cast<std::size_t>((j - 1) * 18 + quantity - 1)] = value; };
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) inf(k, k, 1);
    inf(6, 2, -x), inf(8, 2, e2 * x / 3), inf(8, 6, -e2), inf(8, 12, x), inf(12, 2, e2), inf(12, 6, -x / ei);
    double* lt = v.data() + 9 * 216;  // station 1, set A
    lt[1] = q * x;
    lt[5] = -q * x * x / 2;
    lt[7] = q * x * x * x * x / (24 * ei);
    lt[11] = q * x * x * x / (6 * ei);
    v[9 * 216 + 9 * 144] = x;
    return v;
}

TEST(ElementResultsRecords, BeamxProppedCantileverReleasedRotationAndStationMoment) {
    RecordJob job(2);
    job.group(2, 1);
    write_stress_record(job.stress(), stress_record(12, 3, 12, propped_cantilever_first_record(true)));
    write_station_record(job.stress(), propped_cantilever_stations());
    const std::string report = job.report();

    EXPECT_THAT(report, HasSubstr("\nELEMENTI BEAM - GRUPPO   1\n"));
    EXPECT_THAT(report, HasSubstr("\n....................  Elemento     1  -  Materiale     3  ....................\n"
                                  "  x/L    Norm. R1   Taglio R2   Taglio R3    Tors. M1   Fless. M2   Fless. M3\n"));
    // Forces at end I, the station at 3L/8 (no shear, M3 = 9 q L^2 / 128), end J.
    const auto at_i = numbers_after(report, "0.000");
    ASSERT_EQ(at_i.size(), 6u);
    EXPECT_NEAR(at_i[1], -3 * q * span_l / 8, 1e-12);
    EXPECT_NEAR(at_i[5], 0, 1e-12);
    const auto station = numbers_after(report, "0.375");
    ASSERT_EQ(station.size(), 6u);
    EXPECT_NEAR(station[1], 0, 1e-12);
    EXPECT_NEAR(station[5], 9 * q * span_l * span_l / 128, 1e-12);
    EXPECT_NEAR(numbers_after(report, "1.000").at(5), q * span_l * span_l / 8, 1e-12);
    // Displacements: the released end rotation q L^3 / (48 E I), with the rotation carried along.
    const double theta = q * span_l * span_l * span_l / (48 * ei);
    const auto disp_i = numbers_after(report, "0.000", 1);
    ASSERT_EQ(disp_i.size(), 6u);
    EXPECT_NEAR(disp_i[5], theta, 1e-4 * theta);
    const double x = 3 * span_l / 8;
    // Slope at the station: theta + x^2 / (2 EI) V2_I + q x^3 / (6 EI).
    EXPECT_NEAR(numbers_after(report, "0.375", 1).at(5),
                theta + x * x * (-3 * q * span_l / 8) / (2 * ei) + q * x * x * x / (6 * ei), 1e-4 * theta);
    EXPECT_THAT(report, HasSubstr("  x/L   Press Pt2   Press Pt3\n"));

    // Summary of a beam: the 12 end forces.
    EXPECT_THAT(report, HasSubstr("\n   3  R1-I"));
    EXPECT_THAT(report, HasSubstr("\n      M3-J " + field_e(q * span_l * span_l / 8, 10, 3, 'D', true)));
}

TEST(ElementResultsRecords, SingularReleaseStiffnessIsError69) {
    RecordJob job(2);
    job.group(2, 1);
    write_stress_record(job.stress(), stress_record(12, 3, 12, propped_cantilever_first_record(false)));
    write_station_record(job.stress(), propped_cantilever_stations());
    try {
        job.report();
        ADD_FAILURE() << "no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 69);
    }
}

// BEAM record (no tail): rows = 10 u + set A terms; end forces only, no stations.
TEST(ElementResultsRecords, BeamRecordWithoutTailGivesEndForcesOnly) {
    RecordJob job(2);
    job.group(2, 2);
    std::vector<double> values(12 * 12 + 96, 0.0);
    for (int i = 0; i < 12; ++i) {
        values[static_cast<std::size_t>(i * 12 + i)] = 10;  // S = 10 I
        values[144 + static_cast<std::size_t>(i)] = i + 1;  // set A
    }
    auto record = stress_record(12, 4, 12, values);
    for (int j = 0; j < 12; ++j) record.location[static_cast<std::size_t>(j)] = j + 1;
    write_stress_record(job.stress(), record);
    write_inactive_stress_placeholder(job.stress());
    std::vector<double> u(12);
    for (int j = 0; j < 12; ++j) u[static_cast<std::size_t>(j)] = 0.5 * j;
    const std::string report = job.report(u);

    EXPECT_THAT(report, HasSubstr("\n Elem     Assiale      Taglio      Taglio    Torsione   Flessione   Flessione\n"
                                  " Mat.          R1          R2          R3          M1          M2          M3\n\n"));
    std::string end_i = "    1", end_j = "    4";
    for (int i = 0; i < 6; ++i) {
        end_i += e12(5.0 * i + i + 1);
        end_j += e12(5.0 * (i + 6) + i + 7);
    }
    EXPECT_THAT(report, HasSubstr("\n\n" + end_i + "\n" + end_j + "\n"));
    EXPECT_THAT(report, Not(HasSubstr("x/L")));
    EXPECT_THAT(report, Not(HasSubstr("\n    2")));  // the inactive element
}

TEST(ElementResultsRecords, BeamRecordOfAnyOtherLengthIsADamagedFile) {
    RecordJob job(2);
    job.group(2, 1);
    write_stress_record(job.stress(), stress_record(12, 1, 12, std::vector<double>(12 * 12 + 96 + 1, 1.0)));
    EXPECT_THROW(job.report(), IoError);
}

// Plane stress Q4: CEN and I-J selected (mask 10010, 16 rows); an element without a point prints
// nothing, and a membrane group of inactive elements no heading.
TEST(ElementResultsRecords, PlanePointsOfTheMaskAndTheirSummary) {
    RecordJob job(4);
    job.group(4, 2, 2, 0);
    std::vector<double> values(16 * 8 + 16 * 8 + 1, 0.0);
    double* set_a = values.data() + 128;
    set_a[0] = 100, set_a[3] = 50;                  // CEN: S11 100, S12 50
    set_a[12] = 10, set_a[13] = 10, set_a[15] = -5;  // I-J: S11 = S22, negative shear
    values.back() = 10010;
    write_stress_record(job.stress(), stress_record(16, 1, 8, values));
    write_stress_record(job.stress(), stress_record(1, 1, 8, std::vector<double>(8 + 8 + 1, 0.0)));
    job.group(3, 1);
    write_inactive_stress_placeholder(job.stress());
    const std::string report = job.report();

    EXPECT_THAT(report, HasSubstr("\nELEMENTI PLANE STRESS  Q4 - GRUPPO   1\n\n"
                                  " Elem Pos        S 1-1        S 2-2        S 3-3        S 1-2       Angolo\n"
                                  " Mat.        S-Mis        S-Max        S-Min        T-Max\n"));
    const double r = std::sqrt(50.0 * 50 + 50 * 50);
    EXPECT_THAT(report, HasSubstr("\n\n    1 CEN" + e13(100) + e13(0) + e13(0) + e13(50) + "      22.5000\n    1" +
                                  e13(std::sqrt(17500.0)) + e13(50 + r) + e13(50 - r) + e13(r) + "\n"));
    EXPECT_THAT(report, HasSubstr("\n\n    1 I-J" + e13(10) + e13(10) + e13(0) + e13(-5) + "     -45.0000\n"));
    EXPECT_THAT(report, Not(HasSubstr(" L-I")));
    EXPECT_THAT(report, Not(HasSubstr("\n    2 ")));
    EXPECT_THAT(report, Not(HasSubstr("MEMBRANALI")));
    auto pair = [](double v) { return " " + field_e(v, 10, 3, 'D', true) + field_i(1, 6); };
    EXPECT_THAT(report, HasSubstr("\n   1  S1-1" + pair(10) + pair(100) + pair(10) + pair(100) + "\n"));
    EXPECT_THAT(report, HasSubstr("\n      ANGL" + pair(-45) + pair(22.5) + pair(22.5) + pair(-45) + "\n"));
}

// Solid with face 5: centre (xx 60, xz 40) and the face point in face axes (c 6, h 4, R 5).
TEST(ElementResultsRecords, SolidCentreAndFacePoint) {
    RecordJob job(8);
    job.group(5, 1);
    std::vector<double> values(12 * 24 + 12 * 8 + 1, 0.0);
    double* set_a = values.data() + 288;
    set_a[0] = 60, set_a[5] = 40;
    set_a[6] = 10, set_a[7] = 2, set_a[8] = 5, set_a[9] = 3;
    values.back() = 5;
    write_stress_record(job.stress(), stress_record(12, 2, 24, values));
    const std::string report = job.report();

    EXPECT_THAT(report, HasSubstr("\nELEMENTI SOLIDI A 8-NODI - GRUPPO   1\n\n"
                                  " Elem Pos       S-xx         S-yy         S-zz         S-xy         S-xz\n"
                                  " Mat.         S-yz        S-Max        S-Min        S-Mis\n"));
    auto unscaled = [](double v) { return field_e(v, 13, 4, 'D'); };
    EXPECT_THAT(report, HasSubstr("\n\n    10 " + e13(60) + e13(0) + e13(0) + e13(0) + e13(40) + "\n    2" +
                                  unscaled(0) + unscaled(80) + unscaled(-20) + unscaled(std::sqrt(8400.0)) + "\n\n" +
                                  "     5 " + e13(10) + e13(2) + e13(5) + e13(3) + e13(0) + "\n     " + unscaled(0) +
                                  unscaled(11) + unscaled(1) + unscaled(std::sqrt(76.0)) + "\n"));
    EXPECT_THAT(report, HasSubstr("\n   2  S-XX"));
}

// Triangular shell, t = 0.1, T-xx 10 and M-xx 1 from set A: faces T/t +- 6 M/t^2 = 700 and -500.
TEST(ElementResultsRecords, ShellCentreAndCornerFaces) {
    RecordJob job(3);
    job.group(6, 1);
    std::vector<double> values(30 * 18 + 50, 0.0);
    double* set_a = values.data() + 108;
    set_a[0] = 10, set_a[3] = 1;
    values[values.size() - 2] = 0.1;
    values.back() = 3;
    write_stress_record(job.stress(), stress_record(6, 2, 18, values));
    const std::string report = job.report();

    EXPECT_THAT(report, HasSubstr("\nAzioniInt-->  T-xx        T-yy        T-xy        M-xx        M-yy        M-xy\n"
                                  "SforziSup-->  S-xx        S-yy        S-xy        Smax        Smin        Smis\n"
                                  "SforziInf-->  S-xx        S-yy        S-xy        Smax        Smin        Smis\n"));
    const std::string forces = "      " + e12(10) + e12(0) + e12(0) + e12(1) + e12(0) + e12(0) + "\n";
    const std::string faces = e12(700) + e12(0) + e12(0) + e12(700) + e12(0) + e12(700) + "\n      " + e12(-500) +
                              e12(0) + e12(0) + e12(0) + e12(-500) + e12(500) + "\n";
    EXPECT_THAT(report, HasSubstr("\n....................  Elemento     1  -  Materiale     2  ....................\n" +
                                  forces + "Centro" + faces));
    for (const char* corner : {"Nodo I", "Nodo J", "Nodo K"})
        EXPECT_THAT(report, HasSubstr("\n\n" + forces + corner + faces)) << corner;
    EXPECT_THAT(report, Not(HasSubstr("Nodo L")));
    EXPECT_THAT(report, HasSubstr("\n   2  S-xx " + field_e(700, 10, 3, 'D', true)));
}

// Spectrum job, one direction, SRSS over two modes: each mode's truss values are stored on unit 7
// and the combination pass prints the square root of the sum of their squares.
TEST(ElementResultsRecords, SpectrumModesAndTheirCombination) {
    RecordJob job(2);
    job.group(1, 1);
    std::vector<double> values{1, 0, 0, 0, 0, 0, 0, 0, 0, 200, 1, 0.1};  // strain = u(1)
    auto record = stress_record(1, 1, 1, values);
    record.location = {1};
    write_stress_record(job.stress(), record);

    StresRun& run = job.run();
    run.analysis_code = 3;
    run.frequency_count = 2;
    run.significant_modes = 2;
    run.modal.rule = 0;
    run.modal.direction_count = 1;
    run.modal.direction = {1, 0, 0};
    run.modal.flags[0] = run.modal.flags[1] = 'Y';
    run.modal.frequency[0] = 1.5, run.modal.frequency[1] = 4;
    run.options.lists[modal_element_results - 1] = {2};  // print mode 2 only
    const double strain[2] = {-3e-3, 4e-3};
    for (int mode = 1; mode <= 2; ++mode) {
        run.pass.current = mode;
        run.pass.processed = mode;
        const std::vector<double> u{strain[mode - 1]};
        print_element_results(run, u);
    }
    EXPECT_EQ(run.pass.current, 0);
    const std::string report = job.report_so_far();
    EXPECT_THAT(report, Not(HasSubstr("MODO N.  1")));
    EXPECT_THAT(report, HasSubstr("\nOUTPUT SFORZI - MODO N.  2 - (FREQ.=    4.00 HZ) - DIR. (1.000,0.000,0.000)\n"));
    // A spectrum job never shows the buckling check, also for a negative modal strain.
    EXPECT_THAT(report, HasSubstr("\n    1   1" + e12(4e-3) + e12(0.8) + e12(0.8) + "\n"));
    EXPECT_THAT(report, HasSubstr("\nOUTPUT SFORZI - COMBIN. SRSS - DIR. (1.000,0.000,0.000)\n"));
    EXPECT_THAT(report, HasSubstr("\n    1   1" + e12(5e-3) + e12(1.0) + e12(1.0) + "\n"));
}

TEST(TrussValues, BucklingCheckOnlyForATestedCompression) {
    const std::array<double, 3> tail{200, 2, 0.05};
    const auto compressed = truss_values(-1e-3, tail, false);
    EXPECT_EQ(compressed.count, 5);
    EXPECT_NEAR(compressed.values[3], 0.0025 * 9.869604404 / 1e-3, 1e-9);
    EXPECT_DOUBLE_EQ(compressed.values[4], 20);
    EXPECT_EQ(truss_values(-1e-3, tail, true).count, 3);
    EXPECT_EQ(truss_values(-1e-3, {200, 2, 0}, false).count, 3);
    const auto stretched = truss_values(1e-3, tail, false);
    EXPECT_EQ(stretched.count, 3);
    EXPECT_EQ(stretched.values, (std::array<double, 5>{1e-3, 0.2, 0.4, 0, 0}));
}

}  // namespace
}  // namespace klt
