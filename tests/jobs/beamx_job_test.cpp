// Whole BEAMX jobs (INPUT, BEAMX, SOLVE, STRES) checked against closed forms, read from the report
// and decoded from the work files.
#include "app/modules.hpp"
#include "common/beam_records.hpp"
#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

using test::node_table;
using test::NodeValues;
using test::read_file_text;
using test::report_number;
using test::write_file_text;

constexpr std::int64_t group_header_bytes = 14 * 4;

struct StressEntry {
    ElementStressRecord record;
    std::optional<BeamStressTail> tail;
    std::array<std::int32_t, 3> station_counts{};  // NV, NW, NNZ of the station record, 0 without one
    std::vector<double> stations;
};

// Per station table (forces, displacements, pressures) its rows: x/L, then six values.
using StationRows = std::vector<std::array<double, 7>>;

struct BeamxRun {
    int status = 0;
    std::string report;
    std::vector<ElementStiffnessRecord> stiffness;
    std::vector<GroupHeader> headers;
    std::vector<StressEntry> stress;
    std::vector<double> masses;  // SOLVE's mass diagonal by equation, when the job has one

    std::vector<std::string> lines() const { return test::report_lines(report); }
    std::string last_report_line() const { return test::last_report_line(report); }
    NodeValues displacements(int load_case = 1) const {
        const std::string n = std::to_string(load_case);
        return node_table(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO" + std::string(4 - n.size(), ' ') + n);
    }
    std::vector<std::string> table_rows(const std::string& title) const { return test::table_rows(report, title); }
    std::string line_starting(const std::string& prefix) const { return test::line_starting(report, prefix); }
    // The three station tables of an element in the first results table that lists it.
    std::array<StationRows, 3> station_tables(int element) const {
        std::string number = std::to_string(element);
        const std::string mark = "  Elemento" + std::string(6 - number.size(), ' ') + number + "  -  ";
        std::array<StationRows, 3> tables;
        int table = -1;
        bool found = false;
        for (const auto& line : lines()) {
            if (!found) {
                found = line.find(mark) != std::string::npos;
                continue;
            }
            if (line.rfind("  x/L", 0) == 0) {
                if (++table == 3) break;
                continue;
            }
            if (line.find("Elemento") != std::string::npos || line.rfind("OUTPUT", 0) == 0) break;
            if (line.size() >= 5 && line[1] == '.' && table >= 0) {
                std::array<double, 7> row{};
                std::string padded = line;
                padded.resize(77, ' ');
                row[0] = std::stod(padded.substr(0, 5));
                for (int k = 0; k < 6; ++k) row[k + 1] = report_number(padded.substr(5 + 12 * k, 12));
                tables[table].push_back(row);
            }
        }
        return tables;
    }
};

// Runs a deck in this process: no screen, no pause, no form feeds; `switches` adds to them.
BeamxRun run_beamx_deck(const std::string& deck, const std::vector<std::string>& switches = {}) {
    test::TempDir dir;
    write_file_text(dir / "T.DAT", deck);
    ProgramEnvironment environment;
    environment.arguments = {",T.DAT,T.OUT", "/A", "/C", "/O", "/S"};
    environment.arguments.insert(environment.arguments.end(), switches.begin(), switches.end());
    environment.current_folder = dir.path();
    environment.home = dir.path();
    std::ostringstream out, err;
    std::istringstream in;
    SharedWords words;
    BeamxRun run;
    {
        HeadlessUi ui(out, err, in, false);
        run.status = main_program(environment, ui, words, shipped_modules());
    }
    run.report = test::mask_date_time(read_file_text(dir / "T.OUT"));
    if (run.status != 0) return run;

    const RecordLimits limits;
    RecordFile stiffness = RecordFile::open_sequential(dir / "T.010", 10, FileStatus::old_file);
    while (stiffness.next_record_length() >= 0) run.stiffness.push_back(read_stiffness_record(stiffness, limits));
    if (std::filesystem::exists(dir / "T.009")) {
        RecordFile control = RecordFile::open_sequential(dir / "T.008", 8, FileStatus::old_file);
        const ModuleStatusBlock status = read_module_status_block(control);
        RecordFile eigen = RecordFile::open_sequential(dir / "T.009", 9, FileStatus::old_file);
        const auto block = std::size_t(status.block_size);
        run.masses.resize(std::size_t(status.block_count) * block);
        for (int b = 0; b < status.block_count; ++b) eigen.read(std::span(run.masses).subspan(b * block, block));
        run.masses.resize(std::size_t(status.equation_count));
    }
    if (!std::filesystem::exists(dir / "T.001")) return run;
    RecordFile stress = RecordFile::open_sequential(dir / "T.001", 1, FileStatus::old_file);
    for (std::int64_t length; (length = stress.next_record_length()) >= 0;) {
        if (length == group_header_bytes) {
            run.headers.push_back(read_group_header(stress));
            continue;
        }
        StressEntry e;
        e.record = read_stress_record(stress, limits);
        const std::size_t head = 12 * static_cast<std::size_t>(e.record.nd()) + 96;
        if (e.record.values.size() == head + beam_tail_size)
            e.tail = decode_beam_tail(std::span(e.record.values).subspan(head).first<beam_tail_size>());
        if (e.tail && e.tail->station_count > 0) {
            stress.read(std::span<std::int32_t>(e.station_counts));
            stress.backspace();
            e.stations = read_station_record(stress);
        }
        run.stress.push_back(std::move(e));
    }
    return run;
}

std::string example(const std::string& name) {
    return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name);
}

std::string field(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// Within the printed digits: the report's values carry five significant ones.
void expect_printed(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-4 * std::abs(want) + 1e-12) << what;
}

// A simply supported beam on a Winkler foundation of modulus k under a uniform load q (Hetenyi):
// w = (q/k) (1 - f/D), f = ch(lx) c(lx') + ch(lx') c(lx), D = ch(lL) + c(lL), x' = L - x.
struct WinklerSpan {
    double q, k, ei, length;
    double lambda() const { return std::pow(k / (4 * ei), 0.25); }
    double denominator() const { return std::cosh(lambda() * length) + std::cos(lambda() * length); }
    double deflection(double x) const {
        const double a = lambda() * x, b = lambda() * (length - x);
        return q / k * (1 - (std::cosh(a) * std::cos(b) + std::cosh(b) * std::cos(a)) / denominator());
    }
    double slope(double x) const {
        const double a = lambda() * x, b = lambda() * (length - x);
        const double df = lambda() * (std::sinh(a) * std::cos(b) + std::cosh(a) * std::sin(b) -
                                      std::sinh(b) * std::cos(a) - std::cosh(b) * std::sin(a));
        return -q / k * df / denominator();
    }
    double moment(double x) const {  // E I w''
        const double a = lambda() * x, b = lambda() * (length - x), l = lambda();
        return -ei * q / k * 2 * l * l * (std::sinh(a) * std::sin(b) + std::sinh(b) * std::sin(a)) / denominator();
    }
    double shear(double x) const {  // E I w'''
        const double a = lambda() * x, b = lambda() * (length - x), l = lambda();
        return -ei * q / k * 2 * l * l * l *
               (std::cosh(a) * std::sin(b) - std::sinh(a) * std::cos(b) - std::cosh(b) * std::sin(a) +
                std::sinh(b) * std::cos(a)) /
               denominator();
    }
};

constexpr WinklerSpan example_a{.q = -50, .k = 2e4, .ei = 3e7 * 1.0 * 0.125 / 12, .length = 8};

TEST(BeamxJob, ExampleSpanOnWinklerFoundationMatchesTheClosedForm) {
    const BeamxRun run = run_beamx_deck(example("beamx_winkler_span.dat"));
    ASSERT_EQ(run.status, 0) << run.report;
    const WinklerSpan& s = example_a;
    ASSERT_NEAR(s.lambda() * s.length, 2.845247, 1e-6);
    // The published figures of this beam, as the closed form gives them.
    EXPECT_NEAR(s.slope(0), -9.593695e-4, 1e-9);
    EXPECT_NEAR(s.deflection(2), -1.662969e-3, 1e-9);
    EXPECT_NEAR(s.moment(4), 99.49892, 1e-4);

    const auto u = run.displacements();
    expect_printed(u.at(1)[4], -s.slope(0), "rotation YY at node 1");  // axis 3 is -Y
    expect_printed(u.at(2)[4], s.slope(0), "rotation YY at node 2");

    const auto tables = run.station_tables(1);
    ASSERT_EQ(tables[0].size(), 5u) << run.report;
    ASSERT_EQ(tables[1].size(), 5u);
    ASSERT_EQ(tables[2].size(), 5u);
    expect_printed(std::abs(tables[0][0][2]), std::abs(s.shear(0)), "end shear");
    EXPECT_NEAR(std::abs(s.shear(0)), 81.19358, 1e-4);
    for (int k = 1; k <= 3; ++k) {
        const double x = 2.0 * k;
        const std::string at = "station at x = " + std::to_string(x);
        EXPECT_DOUBLE_EQ(tables[0][k][0], x / 8);
        expect_printed(std::abs(tables[0][k][6]), std::abs(s.moment(x)), at + " moment");
        EXPECT_NEAR(std::abs(tables[0][k][2]), std::abs(s.shear(x)), 1e-3) << at;
        expect_printed(tables[1][k][2], s.deflection(x), at + " deflection");
        expect_printed(tables[2][k][1], s.k * s.deflection(x), at + " pressure");
    }
    EXPECT_EQ(run.line_starting("VOLUME ="), "VOLUME =  4.0000D+00        PESO =  0.0000D+00        MASSA =  0.0000D+00");
}

TEST(BeamxJob, ExampleRecordsHoldTheLayoutTheResultsModuleReads) {
    const BeamxRun run = run_beamx_deck(example("beamx_winkler_span.dat"));
    ASSERT_EQ(run.status, 0) << run.report;
    ASSERT_EQ(run.stiffness.size(), 1u);
    const ElementStiffnessRecord& k = run.stiffness[0];
    EXPECT_EQ(k.nd(), 12);
    EXPECT_EQ(k.values.size(), 186u);
    // Set A's equivalent node loads: Fz and My at the two nodes.
    const double* set_a = k.values.data() + 78;
    EXPECT_NEAR(set_a[2], -152.0420, 1e-4);
    EXPECT_NEAR(set_a[8], -152.0420, 1e-4);
    EXPECT_NEAR(std::abs(set_a[4]), 184.6223, 1e-4);
    EXPECT_NEAR(set_a[4], -set_a[10], 1e-9);
    for (int set = 1; set < 8; ++set)
        for (int f = 0; f < 12; ++f) EXPECT_EQ(k.values[78 + 12 * set + f], 0.0);

    ASSERT_EQ(run.headers.size(), 1u);
    EXPECT_EQ(run.headers[0][0], 2);
    ASSERT_EQ(run.stress.size(), 1u);
    const StressEntry& s = run.stress[0];
    EXPECT_EQ(s.record.stress_rows, 12);
    EXPECT_EQ(s.record.material, 1);
    EXPECT_EQ(s.record.values.size(), 641u);
    ASSERT_TRUE(s.tail);
    EXPECT_EQ(s.tail->flexible_length, 8.0);
    EXPECT_EQ(s.tail->beta2, 2e4);
    EXPECT_EQ(s.tail->beta3, 0.0);
    EXPECT_EQ(s.tail->station_count, 3);
    EXPECT_EQ(s.tail->node_i, 1);
    EXPECT_EQ(s.tail->node_j, 2);
    EXPECT_EQ(s.tail->release_i, 0);
    EXPECT_EQ(s.tail->release_j, 0);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(s.tail->end_transform[12 * j + i], i == j ? 1.0 : 0.0);
    // Axes T by columns: axis 1 = X, axis 2 = Z, axis 3 = -Y.
    const std::array<double, 9> axes{1, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int k2 = 0; k2 < 9; ++k2) EXPECT_NEAR(s.tail->axes[k2], axes[k2], 1e-15) << k2;
    EXPECT_EQ(s.station_counts[0], 3249);
    EXPECT_EQ(s.station_counts[1], 102);
    ASSERT_EQ(s.stations.size(), 3249u);
    for (int p = 0; p < 3; ++p) EXPECT_DOUBLE_EQ(s.stations[3240 + p], 2.0 * (p + 1)) << "position " << p;
}

// The example beam cut in two: the middle node deflects as the span does.
// A plane without inertia has no foundation, whatever its Beta: a unit cantilever with I3 = 0 and
// Beta2 = 100 under a tip force 50 along local 2 (Z) shears by F L / (G A) = 5e-5 and presses on
// nothing, at its stations and at its ends alike; plane 1-3 (I2 = 1) keeps its Beta3 = 200.
TEST(BeamxJob, PlaneWithoutInertiaHasNoFoundationPressure) {
    const std::string deck = R"(INPUT
Mensola senza inerzia I3 su suolo elastico
2 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 1 1 0 1 1 1 1 0 0 0 0
BEAMX
2 1 1 0 1 0 1 0 0 0
1 2.6e6 0.3 0 0 0
1 0 1 0 1 1 0 0
1 0 0 100 200 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 -3 0 1 0 0 0
SOLVE
2 1 0 0 50 0 0 0
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
0
END
)";
    const BeamxRun run = run_beamx_deck(deck);
    ASSERT_EQ(run.status, 0) << run.report;
    expect_printed(run.displacements().at(2)[2], 5e-5, "tip Z");

    ASSERT_EQ(run.stress.size(), 1u);
    ASSERT_TRUE(run.stress[0].tail);
    EXPECT_EQ(run.stress[0].tail->beta2, 0.0);
    EXPECT_EQ(run.stress[0].tail->beta3, 200.0);

    const auto tables = run.station_tables(1);
    ASSERT_EQ(tables[1].size(), 5u) << run.report;
    ASSERT_EQ(tables[2].size(), 5u);
    expect_printed(tables[1].back()[2], 5e-5, "u2 at end J");
    for (const auto& row : tables[2]) {
        EXPECT_EQ(row[1], 0.0) << "Press Pt2 at x/L = " << row[0];
        EXPECT_EQ(row[2], 0.0) << "Press Pt3 at x/L = " << row[0];
    }
}

TEST(BeamxJob, TwoElementsGiveTheMidSpanDeflection) {
    const std::string deck = R"(INPUT
Trave su suolo elastico in due elementi
3 1 1 0 0 0 0 0
1 1 1 1 1 0 1 0 0 0 0 0
2 0 1 0 1 0 1 4 0 0 0 0
3 0 1 1 1 0 1 8 0 0 0 0
BEAMX
2 2 1 1 1 0 1 0 0 0
1 3e7 0.2 0 0 0
1 1 1.0 0.5 0 0 0 0
1 0 0 2e4 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 6 -50 0 0 0 0 0
1 1 1 2 0
0 0 0 0 0
1 1 2 -3 1 1 1 0 0 1 0 0 0
2 2 3 -3 1 1 1 0 0 1 0 0 0
SOLVE
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
0
END
)";
    const BeamxRun run = run_beamx_deck(deck);
    ASSERT_EQ(run.status, 0) << run.report;
    expect_printed(run.displacements().at(2)[2], example_a.deflection(4), "middle node Z");
    EXPECT_NEAR(example_a.deflection(4), -2.288952e-3, 1e-9);
}

// Tapered circular cantilever 0.4 -> 0.2 over 4 with a tip force 10; the property block's means
// converge towards the exact cone as the member is cut finer.
TEST(BeamxJob, TaperedCantileverConvergesTowardsTheCone) {
    const auto deck = [](int elements) {
        std::ostringstream d;
        d << "INPUT\nMensola tronco-conica\n" << elements + 1 << " 1 1 0 0 0 0 0\n";
        for (int n = 0; n <= elements; ++n)
            d << n + 1 << (n == 0 ? " 1 1 1 1 1 1 " : " 0 1 0 1 0 1 ") << 4.0 * n / elements << " 0 0 0 0\n";
        d << "BEAMX\n2 " << elements << ' ' << elements + 1 << " 0 1 0 0 0 0 0\n1 2.1e8 0.3 0 0 0\n";
        for (int n = 0; n <= elements; ++n) d << n + 1 << " 3 " << 0.4 - 0.2 * n / elements << " 0 0 0 0 0\n";
        d << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
        for (int e = 1; e <= elements; ++e) d << e << ' ' << e << ' ' << e + 1 << " -3 1 " << e << ' ' << e + 1 << "\n";
        d << "SOLVE\n" << elements + 1 << " 1 0 0 -10 0 0 0\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
        return d.str();
    };
    constexpr double pi = 3.141592653589793;
    constexpr double e = 2.1e8, p = 10, l = 4;
    const double i_root = pi * std::pow(0.4, 4) / 64;
    // The one element: P L^3 / (3 E I) with I the property block's mean 0.3875 I_root.
    const double one = p * l * l * l / (3 * e * 0.3875 * i_root);
    const BeamxRun coarse = run_beamx_deck(deck(1));
    ASSERT_EQ(coarse.status, 0) << coarse.report;
    expect_printed(coarse.displacements().at(2)[2], -one, "one element");
    EXPECT_NEAR(one, 2.086209e-3, 1e-9);
    EXPECT_EQ(coarse.line_starting("VOLUME ="), "VOLUME =  2.9322D-01        PESO =  0.0000D+00        MASSA =  0.0000D+00");

    const BeamxRun fine = run_beamx_deck(deck(4));
    ASSERT_EQ(fine.status, 0) << fine.report;
    const double four = -fine.displacements().at(5)[2];
    expect_printed(four, 1.656400e-3, "four elements");
    // The exact cone, I = I_root (1 - x / 2L)^4: the integral of (L - x)^2 / I gives 2/3 L^3 / I_root.
    const double cone = 2.0 / 3.0 * p * l * l * l / (e * i_root);
    EXPECT_NEAR(cone, 1.616812e-3, 1e-8);
    EXPECT_LT(std::abs(four - cone), std::abs(one - cone) / 5);
}

// A cantilever along Y with a rigid zone d between its flexible end and the loaded tip node: the
// same zone given in flexible-part axes (KSYS 1), element axes (0) and global axes (-1).
TEST(BeamxJob, RigidZoneAtTheTipInEachOffsetSystem) {
    constexpr double l0 = 5, d = 1, p = 10, ei = 1e7 * 1e-3;
    constexpr double lf = l0 - d;
    const double want = p * ((lf + d) * (lf + d) * (lf + d) - d * d * d) / (3 * ei);
    for (const std::string rigid_set : {"1 0 0 0 -1 0 0 1", "1 0 0 0 -1 0 0 0", "1 0 0 0 0 -1 0 -1"}) {
        const BeamxRun run = run_beamx_deck(R"(INPUT
Mensola con zona rigida
2 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 1 1 0 0 1 1 0 5 0 0 0
BEAMX
2 1 1 0 1 1 0 0 0 0
1 1e7 0.3 0 0 0
1 0 0.1 1e-3 1e-3 1e-3 0 0
)" + rigid_set + R"(
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 0 1 0 0 0 0
SOLVE
2 1 0 0 10 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
STRES
0
END
)");
        ASSERT_EQ(run.status, 0) << rigid_set << '\n' << run.report;
        expect_printed(run.displacements().at(2)[2], want, "tip deflection with rigid set " + rigid_set);
        ASSERT_EQ(run.stress.size(), 1u);
        ASSERT_TRUE(run.stress[0].tail);
        EXPECT_DOUBLE_EQ(run.stress[0].tail->flexible_length, lf) << rigid_set;
    }
}

// A cantilever of 4 along X (EI 2e4 about local 3, GJ 2e8 / 2.6 * 1e-4, EA 2e6) whose axis lies
// 0.5 along +Y from its nodes: as end eccentricities Q2 (extended set) the offset only makes a load
// through the node line twist the member; as a rigid-end set in global axes it also turns an axial
// pull into bending.
TEST(BeamxJob, EccentricitiesTwistWhereRigidEndsOffsetTheWholeAxis) {
    auto deck = [](const std::string& group, const std::string& sets, const std::string& element) {
        return "INPUT\nMensola con asse eccentrico\n2 1 2 0 0 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n"
               "2 0 0 0 0 0 0 4 0 0 0 0\nBEAMX\n" + group + "\n1 2e8 0.3 0 0 0\n1 0 0.01 1e-4 1e-4 1e-4\n" + sets +
               "\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n" + element +
               "\nSOLVE\n2 1 10 0 0 0 0 0\n2 2 0 0 10 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
               "0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    };
    constexpr double p = 10, l = 4, e = 0.5, ei = 2e4, ea = 2e6, gj = 2e8 / 2.6 * 1e-4;
    const BeamxRun eccentric = run_beamx_deck(
        deck("2 1 1 0 1 0 1 0 0 0", "1 0 0 0 0 0.5 0 0.5 0", "1 1 2 -2 1 1 1 0 0 1"));
    ASSERT_EQ(eccentric.status, 0) << eccentric.report;
    const auto pulled = eccentric.displacements(1).at(2);
    expect_printed(pulled[0], p * l / ea, "stretch");
    for (int k : {1, 2, 3, 4, 5}) EXPECT_NEAR(pulled[k], 0.0, 1e-12) << k;
    const auto pushed = eccentric.displacements(2).at(2);
    expect_printed(pushed[3], -p * e * l / gj, "twist");
    expect_printed(pushed[2], p * l * l * l / (3 * ei) + e * p * e * l / gj, "deflection with the twist");

    const BeamxRun offset = run_beamx_deck(
        deck("2 1 1 0 1 1 0 0 0 0", "1 0 0.5 0 0 0.5 0 -1", "1 1 2 -2 1 1 1 0 1 0"));
    ASSERT_EQ(offset.status, 0) << offset.report;
    const auto bent = offset.displacements(1).at(2);
    expect_printed(bent[5], p * e * l / ei, "rotation");
    expect_printed(bent[1], p * e * l * l / (2 * ei), "deflection");
    expect_printed(bent[0], p * l / ea + e * p * e * l / ei, "stretch and swing");
}

// Fixed at I, moment released at J (RELJ 1) under a uniform load: a propped cantilever. Stations
// at 3L/8 from the propped end, where the span moment peaks, and at L.
TEST(BeamxJob, ReleasedEndMakesAProppedCantilever) {
    constexpr double q = 12, l = 6, ei = 1e7 * 1e-3;
    const BeamxRun run = run_beamx_deck(R"(INPUT
Mensola puntellata
2 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 1 1 1 1 1 6 0 0 0 0
BEAMX
2 1 1 1 1 0 0 1 0 0
1 1e7 0.3 0 0 0
1 0 0.1 1e-3 1e-3 1e-3 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 6 -12 0 0 0 0 0
1 1 1 0 0
0 0 0 0 0
1 0.625 1 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 1 0 0 0 1 0
SOLVE
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
0
END
)");
    ASSERT_EQ(run.status, 0) << run.report;
    const auto tables = run.station_tables(1);
    ASSERT_EQ(tables[0].size(), 4u) << run.report;
    EXPECT_DOUBLE_EQ(tables[0][1][0], 0.625);
    expect_printed(std::abs(tables[0][1][6]), 9 * q * l * l / 128, "moment at 3L/8");
    expect_printed(std::abs(tables[1][2][6]), q * l * l * l / (48 * ei), "rotation at the released end");
    EXPECT_NEAR(tables[0][2][6], 0.0, 1e-9 * q * l * l);
    ASSERT_EQ(run.stress.size(), 1u);
    EXPECT_EQ(run.stress[0].tail->release_j, 1);
}

// A free beam on a Winkler foundation, long enough to act as infinite under a central load P:
// w = P lambda / (2 k) and M = P / (4 lambda).
TEST(BeamxJob, FreeBeamOnFoundationActsAsInfiniteUnderACentralLoad) {
    const BeamxRun run = run_beamx_deck(R"(INPUT
Trave libera su suolo elastico
7 1 1 0 0 0 0 0
1 1 1 0 1 0 1 0 0 0 0 0
7 1 1 0 1 0 1 24 0 0 0 1
BEAMX
2 6 1 0 1 0 1 0 0 0
1 1.6e7 0.3 0 0 0
1 0 1 1 1 1 0 0
1 0 0 2e7 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 -1 0 1 0 0 1
6 6 7 -3 1 1 1 -1 0 1 0 0 1
SOLVE
4 1 0 0 -1e5 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
STRES
0
END
)");
    ASSERT_EQ(run.status, 0) << run.report;
    const double lambda = std::pow(2e7 / (4 * 1.6e7), 0.25), p = 1e5;
    expect_printed(run.displacements().at(4)[2], -p * lambda / (2 * 2e7), "centre deflection");
    EXPECT_NEAR(p * lambda / (2 * 2e7), 1.869186e-3, 1e-9);
    const auto tables = run.station_tables(3);
    ASSERT_EQ(tables[0].size(), 3u) << run.report;
    expect_printed(std::abs(tables[0][2][6]), p / (4 * lambda), "centre moment");
    EXPECT_NEAR(p / (4 * lambda), 33437, 0.5);
}

// Ten elements from two cards: load table steps, markers, the orientation replacement and the
// station codes carried to generated elements.
TEST(BeamxJob, GeneratedElementsTakeTheirOwnLoadRowsAndTheCardsStations) {
    const BeamxRun run = run_beamx_deck(R"(INPUT
Elementi generati
11 1 1 0 0 0 0 0
1 0 1 1 1 1 1 0 0 0 0 0
11 0 1 1 1 1 1 10 0 0 0 1
BEAMX
2 10 1 2 1 0 0 0 0 0
1 1e7 0.3 0 0 0
1 0 0.1 1e-3 1e-3 1e-3 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 6 -10 0 0 0 0 0
2 5 -5 0.5 0 0 0 0
1 2 3 99 2
2 1 5 0 0
0 0 0 0 0
1 1 2 0 1 1 1 -4 0 0 0 0 1
10 10 11 0 1 1 1 0 0 0 0 0 1
END
)");
    ASSERT_EQ(run.status, 0) << run.report;
    const auto rows = run.table_rows("DATI ELEMENTI BEAM 3/D");
    ASSERT_EQ(rows.size(), 10u) << run.report;
    for (int e = 1; e <= 10; ++e) {
        const std::string& row = rows[e - 1];
        const bool loaded = e == 3 || e == 5 || e == 7 || e == 9;
        EXPECT_EQ(row.substr(0, 24), field(e, 6) + field(e, 6) + field(e + 1, 6) + "    -3") << row;
        EXPECT_EQ(row.substr(39, 5), loaded ? "    *" : "     ") << row;
    }
    EXPECT_EQ(run.table_rows("TABELLA DI CARICO DEGLI ELEMENTI"),
              (std::vector<std::string>{"     3    2    0    0    0    0    0    0    0",
                                        "     5    2    1    0    0    0    0    0    0",
                                        "     7    2    0    0    0    0    0    0    0",
                                        "     9    2    0    0    0    0    0    0    0"}));
    EXPECT_EQ(run.table_rows("SET CARICHI DI ELEMENTO IN COORDINATE LOCALI"),
              (std::vector<std::string>{"  1    6 -1.000E+01  0.000E+00  0.000E+00  0.000E+00",
                                        "  2    5 -5.000E+00  5.000E-01"}));

    ASSERT_EQ(run.stiffness.size(), 10u);
    ASSERT_EQ(run.stress.size(), 10u);
    for (int e = 1; e <= 10; ++e) {
        const auto& loads = run.stiffness[e - 1].values;
        const double fz_a = loads[78 + 2], fz_b = loads[78 + 12 + 2];
        const bool in_a = e == 3 || e == 5 || e == 7 || e == 9;
        EXPECT_NEAR(fz_a, in_a ? -2.5 : 0.0, 1e-12) << "element " << e;  // half the point load -5
        EXPECT_NEAR(fz_b, e == 5 ? -5.0 : 0.0, 1e-12) << "element " << e;  // half of -10 over 1
        const StressEntry& s = run.stress[e - 1];
        ASSERT_TRUE(s.tail) << e;
        EXPECT_EQ(s.tail->station_count, e < 10 ? 4 : 0) << e;
        EXPECT_EQ(s.stations.empty(), e == 10) << e;
        EXPECT_EQ(s.tail->node_i, e);
    }
    // Four equal stations at L/5 apart, the element's own lengths.
    EXPECT_NEAR(run.stress[6].stations[3240], 0.2, 1e-12);
    EXPECT_NEAR(run.stress[6].stations[3243], 0.8, 1e-12);
}

// Interface mode 1: NSTAT is the default number of equal stations (at most 8), and a negative
// station code brings a card of fractions after the element card.
TEST(BeamxJob, InterfaceModeOneTakesStationsFromTheGroupCardAndAnExtraCard) {
    const BeamxRun run = run_beamx_deck(R"(INPUT
Sezioni interne
3 1 1 0 0 0 0 0
1 0 1 1 1 1 1 0 0 0 0 0
3 0 1 1 1 1 1 8 0 0 0 1
BEAMX
2 2 1 0 1 0 0 12 0 0
1 1e7 0.3 0 0 0
1 0 0.1 1e-3 1e-3 1e-3 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 0
2 2 3 -3 1 1 1 -3
0.1 0.5 0.9 0.95 0 0 0 0 0
END
)", {"/V"});
    ASSERT_EQ(run.status, 0) << run.report;
    ASSERT_EQ(run.headers.size(), 1u);
    EXPECT_EQ(run.headers[0][7], 8);
    EXPECT_EQ(run.line_starting("Numero di Set Sezioni Interne"), "");
    ASSERT_EQ(run.stress.size(), 2u);
    EXPECT_EQ(run.stress[0].tail->station_count, 8);
    EXPECT_EQ(run.stress[1].tail->station_count, 3);
    constexpr std::array<double, 3> fractions{0.1, 0.5, 0.9};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(run.stress[1].stations[3240 + k], 4 * fractions[k], 1e-12);
    EXPECT_EQ(run.stress[1].stations[3243], 0.0);
}

// Each bad card stops the job with its code, its report line and the code as exit status.
TEST(BeamxJob, BadCardsStopWithTheirCodes) {
    const std::string deck = R"(INPUT
Errori
3 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 1 1 1 1 1 1 8 0 0 0 0
3 1 1 1 1 1 1 16 0 0 0 0
BEAMX
2 1 1 1 1 1 1 1 0 0
1 3e7 0.2 0 0 0
1 1 1.0 0.5 0 0 0 0
1 0 0 2e4 0 0 0 0 0
1 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 6 -50 0 0 0 0 0
1 1 1 0 0
0 0 0 0 0
1 0.25 0.5 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 1 1 1 0 0 0
END
)";
    struct Bad {
        const char* line;  // a line of the deck
        const char* with;  // what it becomes
        int code;
    };
    const Bad cases[] = {
        {"2 1 1 1 1 1 1 1 0 0", "2 1 1 1 1 1 1 1 0 3", 24},
        {"2 1 1 1 1 1 1 1 0 0", "2 1 1 1 1 1 1 1 -1 0", 24},
        {"2 1 1 1 1 1 1 1 0 0", "2 1 0 1 1 1 1 1 0 0", 24},
        {"1 3e7 0.2 0 0 0", "1 0 0.2 0 0 0", 26},
        {"1 1 1.0 0.5 0 0 0 0", "1 21 1.0 0.5 0 0 0 0", 27},
        {"1 1 1.0 0.5 0 0 0 0", "1 1 -1.0 0.5 0 0 0 0", 27},
        {"1 0 0 2e4 0 0 0 0 0", "1 0 0 -2e4 0 0 0 0 0", 68},
        {"\n1 0 0 0 0 0 0 0\n", "\n2 0 0 0 0 0 0 0\n", 28},
        {"1 6 -50 0 0 0 0 0", "1 19 -50 0 0 0 0 0", 29},
        {"1 6 -50 0 0 0 0 0", "1 6 -50 0.5 0 0.5 0 0", 29},
        {"1 6 -50 0 0 0 0 0", "0 6 -50 0 0 0 0 0", 29},
        {"1 6 -50 0 0 0 0 0", "1 13 0 0 0 -50 0 0", 29},
        {"\n1 1 1 0 0\n", "\n9 1 1 0 0\n", 72},
        {"\n1 1 1 0 0\n", "\n1 1 2 0 0\n", 72},
        {"1 0.25 0.5 0", "1 0.2 0.5 0.5", 79},
        {"1 0.25 0.5 0", "2 0.25 0.5 0", 79},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 2 -3 1 1 1 1 -1 1 0 0 0", 30},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 2 -3 1 1 1 2 1 1 0 0 0", 30},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 2 -7 1 1 1 1 1 1 0 0 0", 30},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 4 -3 1 1 1 1 1 1 0 0 0", 30},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 1 -3 1 1 1 1 1 1 0 0 0", 31},
        {"1 1 2 -3 1 1 1 1 1 1 0 0 0", "1 1 2 -1 1 1 1 1 1 1 0 0 0", 32},
        {"\n1 0 0 0 0 0 0 0\n", "\n1 0 0 0 -9 0 0 0\n", 69},
        {"\n1 0 0 0 0 0 0 0\n", "\n1 0 0 0 -9 0 0 -1\n", 69},
        {"\n1 0 0 0 0 0 0 0\n", "\n1 0 0 0 -9 0 0 1\n", 69},
    };
    for (const Bad& bad : cases) {
        std::string text = deck;
        const std::size_t at = text.find(bad.line);
        ASSERT_NE(at, std::string::npos) << bad.line;
        text.replace(at, std::string(bad.line).size(), bad.with);
        const BeamxRun run = run_beamx_deck(text);
        EXPECT_EQ(run.status, bad.code) << bad.with;
        EXPECT_EQ(run.last_report_line(), test::solver_error_line(bad.code)) << bad.with;
    }
    EXPECT_EQ(run_beamx_deck(deck).status, 0);
}

// A station list ends at its first 0; an orientation 0 replaced on a horizontal card stays -3 for
// the vertical element generated after it, whose axis then has no direction.
TEST(BeamxJob, StationListEndsAtZeroAndTheReplacedOrientationStaysWithTheCard) {
    const std::string deck = R"(INPUT
Stazioni e orientazione
4 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 1 1 1 1 1 1 0 0 0 0
3 0 1 1 1 1 1 1 0 1 0 0
4 0 1 1 1 1 1 2 0 1 0 0
BEAMX
2 NE 1 0 1 0 0 1 0 0
1 1e7 0.3 0 0 0
1 0 0.1 1e-3 1e-3 1e-3 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 0.25 0.75 0 0.9 0 0 0 0 0
1 1 2 0 1 1 1 1 0 0 0 0 1
CARD3
END
)";
    std::string one = deck;
    one.replace(one.find("NE"), 2, "1");
    one.replace(one.find("CARD3\n"), 6, "");
    const BeamxRun run = run_beamx_deck(one);
    ASSERT_EQ(run.status, 0) << run.report;
    ASSERT_EQ(run.stress.size(), 1u);
    EXPECT_EQ(run.stress[0].tail->station_count, 2);
    EXPECT_DOUBLE_EQ(run.stress[0].stations[3240], 0.25);
    EXPECT_DOUBLE_EQ(run.stress[0].stations[3241], 0.75);
    EXPECT_EQ(run.stress[0].stations[3242], 0.0);

    std::string generated = deck;
    generated.replace(generated.find("NE"), 2, "3");
    generated.replace(generated.find("CARD3"), 5, "3 3 4 0 1 1 1 1 0 0 0 0 1");
    const BeamxRun vertical = run_beamx_deck(generated);
    EXPECT_EQ(vertical.status, 32);
    EXPECT_EQ(vertical.last_report_line(), test::solver_error_line(32));
}


using Vec = std::array<double, 3>;

Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// One member from node 1 (fixed, at the origin) to node 2 at `end`, A = 1, rho = 3, with rigid-end
// set 1, analysing modes; `restraints` are node 2's six codes and `after` follows the SOLVE block.
std::string rigid_zone_member(const Vec& end, int orientation, const std::string& rigid_set,
                              const std::string& restraints, const std::string& after) {
    std::ostringstream d;
    d.precision(10);
    d << "INPUT\nMembro con zona rigida\n2 1 0 0 1 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n2 " << restraints
      << ' ' << end[0] << ' ' << end[1] << ' ' << end[2] << " 0 0\nBEAMX\n2 1 1 0 1 1 0 0 0 0\n"
      << "1 1e4 0.3 0 0 3\n1 0 1 0.09 0.36 0.1 0 0\n" << rigid_set << "\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
      << "0 0 0 0 0 0 0 0\n1 1 2 " << orientation << " 1 1 1 0 1 0 0 0 0\nSOLVE\n0 0 0 0 0 0 0 0\n" << after << "END\n";
    return d.str();
}

// Each end's half mass m hangs at the end of its zone, at the offset d from its node: the node's
// translations take m, its rotation about global axis c takes m (|d|^2 - d_c^2), the diagonal of
// the point mass's inertia about the node, whatever the member's direction and orientation code
// and across which axes the offset lies. m is half of rho A = 3 times the distance between the
// ends of the zones (a zone of 1 at end J of a member of 4: 4.5).
TEST(BeamxJob, RigidZoneMassesHangAtTheEndsOfTheZones) {
    const std::string zone = "1 0 0 0 -1 0 0 0", axis_along_y = "1 0 0.5 0 0 0.5 0 -1";
    const double r = std::sqrt(0.5);
    struct Case {
        const char* what;
        Vec end;
        int orientation;
        std::string rigid_set;
        Vec offset_i, offset_j;  // global
    };
    const Case cases[] = {
        {"along X", {4, 0, 0}, -3, zone, {0, 0, 0}, {-1, 0, 0}},
        {"along Y", {0, 4, 0}, -3, zone, {0, 0, 0}, {0, -1, 0}},
        {"column, replaced code", {0, 0, 4}, 0, zone, {0, 0, 0}, {0, 0, -1}},
        {"column, code -2", {0, 0, 4}, -2, zone, {0, 0, 0}, {0, 0, -1}},
        {"inclined in XY", {3.2, 2.4, 0}, -3, zone, {0, 0, 0}, {-0.8, -0.6, 0}},
        {"inclined in XZ", {3.2, 0, 2.4}, -2, zone, {0, 0, 0}, {-0.8, 0, -0.6}},
        {"axis offset along Y, code -3", {4, 0, 0}, -3, axis_along_y, {0, 0.5, 0}, {0, 0.5, 0}},
        {"axis offset along Y, code -2", {4, 0, 0}, -2, axis_along_y, {0, 0.5, 0}, {0, 0.5, 0}},
        // -1 along the axis and 0.5 along local 3, (1, -1, 0) / sqrt 2.
        {"45 degrees, zone across the axis", {4 * r, 4 * r, 0}, -3, "1 0 0 0 -1 0 0.5 0", {0, 0, 0},
         {-0.5 * r, -1.5 * r, 0}},
        {"skew, zones at both ends across both axes", {3, 2, 1.5}, -3, "1 0.2 -0.3 0.25 -0.35 0.3 -0.4 -1",
         {0.2, -0.3, 0.25}, {-0.35, 0.3, -0.4}},
    };
    for (const Case& c : cases) {
        const BeamxRun run = run_beamx_deck(rigid_zone_member(c.end, c.orientation, c.rigid_set, "0 0 0 0 0 0", ""));
        ASSERT_EQ(run.status, 0) << c.what << '\n' << run.report;
        ASSERT_EQ(run.masses.size(), 6u) << c.what;
        const Vec span = c.end + c.offset_j - c.offset_i;
        const double m = 3 * std::sqrt(dot(span, span)) / 2;
        const Vec& d = c.offset_j;
        for (int f = 0; f < 3; ++f) {
            EXPECT_NEAR(run.masses[f], m, 1e-6 * m) << c.what << ", translation " << f + 1;
            EXPECT_NEAR(run.masses[f + 3], m * (dot(d, d) - d[f] * d[f]), 1e-6 * m) << c.what << ", rotation " << f + 1;
        }
    }
    // The 45-degree member's figures: half of MASSA 9.1241, and the three rotary masses.
    const BeamxRun run = run_beamx_deck(rigid_zone_member(cases[8].end, -3, cases[8].rigid_set, "0 0 0 0 0 0", ""));
    ASSERT_EQ(run.masses.size(), 6u);
    EXPECT_NE(run.line_starting("VOLUME =").find("MASSA =  9.1241D+00"), std::string::npos) << run.report;
    const std::array<double, 4> figures{4.5621, 5.1323, 0.57026, 5.7026};
    for (int k = 0; k < 4; ++k) expect_printed(run.masses[k == 0 ? 0 : k + 2], figures[k], "45 degrees, figure " + std::to_string(k));
}

// The same member with node 2 held but for its two rotations across the member: each rocks on the
// rotary mass m d^2 = 4.5 against EI/L^3 (12 d^2 + 12 L d + 4 L^2) = 28 EI / 9 (L = 3, d = 1),
// EI = 900 in one plane and 3600 in the other.
TEST(BeamxJob, RockingOfARigidEndedMemberOnItsRotaryMass) {
    struct Case {
        const char* what;
        std::array<double, 3> end;
        int orientation;
        const char* restraints;
    };
    const Case cases[] = {
        {"along X, code -3", {4, 0, 0}, -3, "1 1 1 1 0 0"},
        {"along X, code -2", {4, 0, 0}, -2, "1 1 1 1 0 0"},
        {"along Y, code -3", {0, 4, 0}, -3, "1 1 1 0 1 0"},
        {"along Y, code -1", {0, 4, 0}, -1, "1 1 1 0 1 0"},
        {"column, replaced code", {0, 0, 4}, 0, "1 1 1 0 0 1"},
        {"column, code -2", {0, 0, 4}, -2, "1 1 1 0 0 1"},
    };
    const std::array<double, 2> want{28 * 900 / 9.0 / 4.5, 28 * 3600 / 9.0 / 4.5};
    for (const Case& c : cases) {
        const BeamxRun run =
            run_beamx_deck(rigid_zone_member(c.end, c.orientation, "1 0 0 0 -1 0 0 0", c.restraints,
                                             "EIGEN\n2 0 0 0 0 1e-10\nSTRES\n0\n"));
        ASSERT_EQ(run.status, 0) << c.what << '\n' << run.report;
        const std::size_t at = run.report.find("TABELLA DEGLI AUTOVALORI");
        ASSERT_NE(at, std::string::npos) << c.what << '\n' << run.report;
        for (int mode = 1; mode <= 2; ++mode) {
            const std::string what = std::string(c.what) + ", mode " + std::to_string(mode);
            std::istringstream table(run.report.substr(at));
            const std::string label = "   " + std::to_string(mode) + "    ";
            std::string line;
            while (std::getline(table, line) && line.rfind(label, 0) != 0) {}
            ASSERT_EQ(line.rfind(label, 0), 0u) << what << '\n' << run.report;
            expect_printed(report_number(line.substr(5, 15)), want[mode - 1], what);
        }
    }
}

// A member with rigid ends across both lateral axes, and beside it the same member built by hand:
// a plain member between the ends of the zones, its end nodes tied to copies of the real nodes by
// rigid links on all six freedoms, axis 2 given by a node. The hand-built member's axes: axis 1
// between the zones' ends, axis 3 square to it and to the element's axis 2, axis 2 completing them.
struct LinkedCase {
    const char* what;
    Vec node_i, node_j;
    int orientation;    // of the member with rigid ends
    Vec reference;      // the global direction that code gives axis 2
    Vec offset_i, offset_j;  // global, from each node to the end of its zone
    int ksys;
    const char* sections;    // two geometric set cards; SEC2 = 2 tapers the member
    int sec2;
    bool member_loads;
};

std::string linked_deck(const LinkedCase& c) {
    const Vec e1 = unit(c.node_j - c.node_i);
    const Vec r = c.reference;
    const double along = dot(r, e1);
    const Vec e2 = unit({r[0] - along * e1[0], r[1] - along * e1[1], r[2] - along * e1[2]});
    const std::array<Vec, 3> element{e1, e2, cross(e1, e2)};
    const Vec p1 = c.node_i + c.offset_i, p2 = c.node_j + c.offset_j;
    const Vec f1 = unit(p2 - p1), f3 = unit(cross(f1, e2)), f2 = cross(f3, f1);
    const std::array<Vec, 3> flexible{f1, f2, f3};
    const auto in = [&](const Vec& v) {
        if (c.ksys < 0) return v;
        const auto& axes = c.ksys == 0 ? element : flexible;
        return Vec{dot(axes[0], v), dot(axes[1], v), dot(axes[2], v)};
    };
    std::ostringstream d;
    d.precision(10);  // a card holds 125 columns
    const auto node = [&](int n, const char* codes, const Vec& x) {
        d << n << ' ' << codes << ' ' << x[0] << ' ' << x[1] << ' ' << x[2] << " 0 0\n";
    };
    d << "INPUT\nEstremo rigido e modello collegato\n7 1 1 0 1 0 0 0\n";
    node(1, "1 1 1 1 1 1", c.node_i);
    node(2, "0 0 0 0 0 0", c.node_j);
    node(3, "1 1 1 1 1 1", c.node_i);
    node(4, "0 0 0 0 0 0", c.node_j);
    node(5, "3 3 3 3 3 3", p1);
    node(6, "4 4 4 4 4 4", p2);
    node(7, "1 1 1 1 1 1", p1 + f2);
    d << "BEAMX\n2 2 2 " << (c.member_loads ? 3 : 0) << " 1 1 0 0 0 0\n1 3e7 0.2 " << (c.member_loads ? 25 : 0)
      << " 0 2.5\n" << c.sections << "\n1";
    for (const Vec& offset : {c.offset_i, c.offset_j})
        for (double v : in(offset)) d << ' ' << v;
    d << ' ' << c.ksys << "\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n" << (c.member_loads ? "-1" : "0") << " 0 0 0 0 0 0 0\n";
    if (c.member_loads)
        d << "1 6 -5 0 0 0 0 0\n0 13 0.3 -0.4 1 -2 0 0\n0 8 7 0.3 0 0 0 0\n1 1 1 2 0\n0 0 0 0 0\n";
    d << "1 1 2 " << c.orientation << " 1 1 " << c.sec2 << " -2 1 0 0 0 0\n2 5 6 7 1 1 " << c.sec2
      << " -2 0 0 0 0 0\nSOLVE\n2 1 10 20 30 5 7 9\n4 1 10 20 30 5 7 9\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\n"
      << "EIGEN\n2 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

// Two rows of printed values agree to their five digits.
void expect_same_row(std::span<const double> got, std::span<const double> want, const std::string& what) {
    double scale = 0;
    for (double v : want) scale = std::max(scale, std::abs(v));
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1.5e-4 * std::max(std::abs(got[k]), std::abs(want[k])) + 1e-9 * scale)
            << what << ", value " << k + 1;
}

// The flexible part runs straight between the ends of its zones: the member with rigid ends moves
// its node, prints its end forces and stations, and lumps its masses as the hand-built member
// does, whichever axes the offsets are given in, with zones at both ends, tapered, under member
// loads in local and global directions and its own weight.
TEST(BeamxJob, RigidEndsAcrossBothLateralAxesActAsTheLinkedMember) {
    const char* issue_section = "1 0 0.125 1.25e-3 1.25e-3 2.5e-3 0 0\n2 0 0.125 1.25e-3 1.25e-3 2.5e-3 0 0";
    const char* tapered = "1 1 0.3 0.5 0 0 0 0\n2 1 0.3 0.4 0 0 0 0";
    const LinkedCase cases[] = {
        {"0.3 along local 2 and 0.4 along local 3 at J", {0, 0, 0}, {4, 0, 0}, -3, {0, 0, 1}, {0, 0, 0},
         {0, -0.4, 0.3}, 0, issue_section, 1, false},
        {"skew, both ends, element axes", {1, 2, 0.5}, {4, 5.5, 2}, -3, {0, 0, 1}, {0.2, -0.3, 0.25},
         {-0.35, 0.3, -0.4}, 0, tapered, 1, true},
        {"tapered, both ends, global axes", {0, 0, 0}, {3, 0, 4}, -2, {0, 1, 0}, {0.1, 0.3, -0.2},
         {-0.3, -0.25, -0.3}, -1, tapered, 2, true},
        {"tapered, both ends, flexible-part axes", {0, 0, 0}, {0, 5, 0}, -1, {1, 0, 0}, {0.2, 0.3, -0.25},
         {-0.3, -0.4, 0.2}, 1, tapered, 2, true},
        {"column, replaced orientation code", {0, 0, 0}, {0, 0, 4}, 0, {-1, 0, 0}, {0, 0, 0}, {0.3, -0.2, -0.5}, 0,
         tapered, 2, true},
    };
    for (const LinkedCase& c : cases) {
        const BeamxRun run = run_beamx_deck(linked_deck(c));
        ASSERT_EQ(run.status, 0) << c.what << '\n' << run.report;
        const auto u = run.displacements();
        expect_same_row(u.at(2), u.at(4), std::string(c.what) + ": node displacements");
        // The links carry the linked member's masses as m on the translations and m c^2 on the
        // rotations each lever c reaches: the same diagonal, to the single precision of the
        // coordinates of the nodes at the ends of the zones.
        ASSERT_EQ(run.masses.size(), 12u) << c.what;
        for (int f = 0; f < 6; ++f)
            EXPECT_NEAR(run.masses[f], run.masses[f + 6], 1e-6 * run.masses[f + 6]) << c.what << ": mass " << f + 1;
        const auto rigid = run.station_tables(1), linked = run.station_tables(2);
        for (int table = 0; table < 2; ++table) {
            ASSERT_EQ(rigid[table].size(), 4u) << c.what << '\n' << run.report;
            ASSERT_EQ(linked[table].size(), 4u) << c.what;
            for (std::size_t row = 0; row < 4; ++row)
                expect_same_row(rigid[table][row], linked[table][row],
                                std::string(c.what) + ": station table " + std::to_string(table + 1) + " row " +
                                    std::to_string(row + 1));
        }
    }
    // The member the issue reported, with its figures as printed for the linked model.
    const BeamxRun run = run_beamx_deck(linked_deck(cases[0]));
    const auto node_2 = run.displacements().at(2);
    EXPECT_DOUBLE_EQ(node_2[0], -1.3427e-4);
    EXPECT_DOUBLE_EQ(node_2[4], -5.9072e-3);
    EXPECT_DOUBLE_EQ(node_2[5], 5.0888e-3);
}

}  // namespace
}  // namespace klt
