// Whole BEAMX jobs (INPUT, BEAMX, SOLVE, STRES) checked against closed forms, read from the report
// and decoded from the work files.
#include "app/modules.hpp"
#include "common/beam_records.hpp"
#include "common/element_records.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <regex>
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

    std::vector<std::string> lines() const { return test::report_lines(report); }
    std::string last_report_line() const { return test::last_report_line(report); }
    NodeValues displacements(int load_case = 1) const {
        const std::string n = std::to_string(load_case);
        return node_table(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO" + std::string(4 - n.size(), ' ') + n);
    }
    // The rows of a table: after its title, a blank, the heading lines and a blank, up to a blank.
    std::vector<std::string> table_rows(const std::string& title) const {
        const auto all = lines();
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] != title) continue;
            std::size_t j = i + 2;
            while (j < all.size() && !all[j].empty()) ++j;
            for (++j; j < all.size() && !all[j].empty(); ++j) rows.push_back(all[j]);
            break;
        }
        return rows;
    }
    std::string line_starting(const std::string& prefix) const {
        for (const auto& line : lines())
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }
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
            if (line.size() >= 5 && line[1] == '.' && table >= 0) {
                std::array<double, 7> row{};
                std::string padded = line;
                padded.resize(77, ' ');
                row[0] = std::stod(padded.substr(0, 5));
                for (int k = 0; k < 6; ++k) row[k + 1] = report_number(padded.substr(5 + 12 * k, 12));
                tables[table].push_back(row);
                continue;
            }
            if (line.find("Elemento") != std::string::npos || line.rfind("OUTPUT", 0) == 0) break;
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

}  // namespace
}  // namespace klt
