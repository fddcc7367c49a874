// Whole SOLID jobs (INPUT, SOLID, SOLVE, STRES) checked against closed forms, read from the report.
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"
#include "support/work_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>

namespace klt {
namespace {

using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_text;

std::string example(const std::string& name) { return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name); }

struct SolidJob {
    TempDir dir;
    test::RunResult run;
    std::string report;

    explicit SolidJob(const std::string& deck) {
        write_file_text(dir / "T.DAT", deck);
        run = run_keltrano({",T.DAT,T.OUT"}, dir.path());
        report = run.report("T.OUT").value_or("");
    }
    test::NodeValues displacements() const {
        return test::node_table(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1");
    }
    std::vector<ElementStressRecord> stress_records() const { return test::element_stress_records(dir / "T.001"); }
};

// A couple at the tip of a cantilever of four bricks: bending is linear along the section, which
// the incompatible modes represent exactly, so the beam answers hold to the printed digits.
TEST(SolidJob, FourBrickCantileverUnderAnEndCouple) {
    for (const double nu : {0.25, 0.0}) {
        SCOPED_TRACE("nu " + std::to_string(nu));
        std::string deck = example("solid_cantilever.dat");
        if (nu == 0.0) deck.replace(deck.find("0 1200 0 0 0.25 0 0"), 19, "0 1200 0 0 0 0 0");
        const SolidJob job(deck);
        ASSERT_EQ(job.run.status, 0) << job.report;
        // M = 10, EI = 1200 / 12: curvature 0.1 over length 4.
        const auto u = job.displacements();
        for (int node : {17, 18, 19, 20}) {
            EXPECT_NEAR(u.at(node)[2], -0.8, 1e-4) << node;
            EXPECT_NEAR(u.at(node)[0], node <= 18 ? -0.2 : 0.2, 1e-4) << node;
        }
        // Stress records: 12 rows (centre, then top face in face axes), face code 5.
        const auto records = job.stress_records();
        ASSERT_EQ(records.size(), 4u);
        for (const auto& r : records) {
            EXPECT_EQ(r.stress_rows, 12);
            EXPECT_EQ(r.values.back(), 5.0);
        }
        // Element results, two lines per point: position code and S-xx, S-yy, S-zz, S-xy, S-xz;
        // then (the centre's line after its material number) S-yz, S-Max, S-Min, S-Mis. Centre rows (code ending in 0) are zero; the face point
        // (code 5) holds (0, 60, 0) in face axes, S-Max 60, S-Min 0, S-Mis 60.
        const auto lines = test::report_lines(job.report);
        int centres = 0, faces = 0;
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
            std::istringstream first(lines[k]), second(lines[k + 1]);
            std::vector<std::string> a{std::istream_iterator<std::string>(first), {}};
            std::vector<std::string> b{std::istream_iterator<std::string>(second), {}};
            if (b.size() == 5) b.erase(b.begin());
            if (a.size() != 6 || b.size() != 4 || a[1].find('D') == std::string::npos) continue;
            std::vector<double> v;
            for (std::size_t i = 1; i < 6; ++i) v.push_back(test::report_number(a[i]));
            for (const auto& t : b) v.push_back(test::report_number(t));
            const bool face = a[0] == "5";
            const std::vector<double> want = face ? std::vector<double>{0, 60, 0, 0, 0, 0, 60, 0, 60}
                                                  : std::vector<double>(9, 0.0);
            for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(v[i], want[i], 1e-9) << lines[k];
            ++(face ? faces : centres);
            ++k;
        }
        EXPECT_EQ(centres, 4);
        EXPECT_EQ(faces, 4);
    }
}

// The cantilever's deck with its SOLID block from the group card to the first element card
// replaced by `tables`, and its element cards by `elements`.
std::string cantilever_with(const std::string& tables, const std::string& elements) {
    std::string deck = example("solid_cantilever.dat");
    const std::size_t start = deck.find("SOLID\n") + 6;
    const std::size_t solve = deck.find("SOLVE\n");
    return deck.substr(0, start) + tables + elements + deck.substr(solve);
}

const std::string material = "1 1 0 0 0 0 0 0\n0 1200 0 0 0.25 0 0\n0 0 0 0 0 0\n";
const std::string multipliers = "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
const std::string bricks = "1 1 5 6 2 3 7 8 4 1 0 4\n4 13 17 18 14 15 19 20 16 1 0 4\n";

TEST(SolidJob, BadCardsStopWithTheirCode) {
    struct Case {
        const char* what;
        std::string tables, elements;
        int code;
    };
    const std::string pressure = "5 4 1 1 1 5\n" + material + "1 1 5 1 0\n" + multipliers;
    const Case cases[] = {
        {"stress face 7", "5 4 1 1 0 7\n" + material + multipliers, bricks, 66},
        {"type 4", "4 4 1 1 0 5\n" + material + multipliers, bricks, 66},
        {"material 2 of 1", "5 4 1 1 0 5\n2 1 0 0 0 0 0 0\n", bricks, 63},
        {"axis node past the nodes", "5 4 1 1 0 5\n1 1 0 0 0 1 2 99\n", bricks, 63},
        {"E(N) 0", "5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 0 0 0 0.25 0 0\n0 0 0 0 0 0\n", bricks, 67},
        {"nu 0.6", "5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 1200 0 0 0.6 0 0\n0 0 0 0 0 0\n" + multipliers, bricks, 67},
        {"pressure face 7", "5 4 1 1 1 5\n" + material + "1 1 7 1 0\n", bricks, 64},
        {"load table set 9", pressure + "9 1 1 0 0\n", bricks, 75},
        {"element 1 twice", "5 4 1 1 0 5\n" + material + multipliers,
         "1 1 5 6 2 3 7 8 4 1 0 4\n1 13 17 18 14 15 19 20 16 1 0 4\n", 62},
        {"node past the nodes", "5 4 1 1 0 5\n" + material + multipliers, "4 13 17 18 14 15 19 20 99 1 0 4\n", 62},
        {"material 2 on an element", "5 4 1 1 0 5\n" + material + multipliers, "4 13 17 18 14 15 19 20 16 2 0 4\n", 62},
        {"brick numbered the other way round", "5 4 1 1 0 5\n" + material + multipliers,
         "1 5 1 2 6 7 3 4 8 1 0 4\n4 17 13 14 18 19 15 16 20 1 0 4\n", 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SolidJob job(cantilever_with(c.tables, c.elements));
        EXPECT_EQ(job.run.status, c.code);
        char line[96];
        std::snprintf(line, sizeof line,
                      "Messaggio di Errore del Solutore - Codice di Errore = %3d - Esecuzione Terminata", c.code);
        std::string report = job.report;
        report.erase(report.find_last_not_of("\n\f") + 1);  // the closing form feed
        EXPECT_EQ(test::last_report_line(report), line);
    }
    // A steel orthotropic material in Pa is not singular.
    const SolidJob steel(cantilever_with("5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 2.1e11 2.0e11 1.9e11 0.3 0.29 0.28\n"
                                         "8e10 7.9e10 7.8e10 0 0 0\n" + multipliers,
                                         bricks));
    EXPECT_EQ(steel.run.status, 0) << test::last_report_line(steel.report);
}

TEST(SolidJob, WedgesAreBricksWithRepeatedNodes) {
    // Element 1 a brick (step 4), element 3 a wedge by six nodes over the third cell: element 2 is
    // generated from element 1 and must be the brick a card of its own gives.
    const std::string wedge = "3 9 13 14 11 15 16 0 0 1 0 4\n4 13 17 18 14 15 19 20 16 1 0 4\n";
    for (const int face : {5, 2}) {
        SCOPED_TRACE("stress face " + std::to_string(face));
        const std::string group = "5 4 1 1 0 " + std::to_string(face) + "\n" + material + multipliers;
        const SolidJob generated(cantilever_with(group, "1 1 5 6 2 3 7 8 4 1 0 4\n" + wedge));
        const SolidJob carded(cantilever_with(group, "1 1 5 6 2 3 7 8 4 1 0 4\n2 5 9 10 6 7 11 12 8 1 0 4\n" + wedge));
        ASSERT_EQ(generated.run.status, 0) << generated.report;
        EXPECT_EQ(read_file_text(generated.dir / "T.010"), read_file_text(carded.dir / "T.010"));
        EXPECT_EQ(read_file_text(generated.dir / "T.001"), read_file_text(carded.dir / "T.001"));
        EXPECT_NE(generated.report.find("     3     9    13    14    14    11    15    16    16    1"), std::string::npos);

        const auto records = generated.stress_records();
        ASSERT_EQ(records.size(), 4u);
        // The wedge has no face 2 (it is an edge there): six rows and face code 0.
        const bool wedge_face = face != 2;
        EXPECT_EQ(records[2].stress_rows, wedge_face ? 12 : 6);
        EXPECT_EQ(records[2].values.back(), wedge_face ? face : 0);
        EXPECT_EQ(records[1].stress_rows, 12);
        EXPECT_EQ(records[1].values.back(), face);
    }
}

TEST(SolidJob, MacNealHarderStraightCantilever) {
    // Length 6, width 0.2 (Y), depth 0.1 (Z), E 1e7, nu 0.3, six regular bricks, root clamped; unit
    // tip loads along X, Y and Z as load cases 1 to 3, a quarter at each tip node. The published
    // answers are 3.0e-5, 0.1081 and 0.4321; these bricks give 0.988, 0.978 and 0.973 of them.
    std::ostringstream deck;
    deck << "INPUT\nMacNeal-Harder\n28 -1 3 0 0 0 0 0\n";
    for (int xi = 0, n = 0; xi <= 6; ++xi)
        for (const auto [y, z] : {std::pair{0.0, 0.0}, {0.2, 0.0}, {0.0, 0.1}, {0.2, 0.1}}) {
            const int held = xi == 0 ? 1 : 0;
            deck << ++n << ' ' << held << ' ' << held << ' ' << held << " 1 1 1 " << xi << ' ' << y << ' ' << z
                 << " 0 0\n";
        }
    deck << "SOLID\n5 6 1 1 0 0\n1 1 0 0 0 0 0 0\n0 1e7 0 0 0.3 0 0\n0 0 0 0 0 0\n" << multipliers
         << "1 1 5 6 2 3 7 8 4 1 0 4\n6 21 25 26 22 23 27 28 24 1 0 4\nSOLVE\n";
    for (int c = 1; c <= 3; ++c)
        for (int node = 25; node <= 28; ++node)
            deck << node << ' ' << c << (c == 1 ? " 0.25 0 0" : c == 2 ? " 0 0.25 0" : " 0 0 0.25") << " 0 0 0\n";
    deck << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    const SolidJob job(deck.str());
    ASSERT_EQ(job.run.status, 0) << job.report;
    const double want[3] = {2.963e-5, 0.10574, 0.42037};
    for (int c = 1; c <= 3; ++c) {
        const auto u = test::node_table(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   " + std::to_string(c));
        double tip = 0;
        for (int node = 25; node <= 28; ++node) tip += u.at(node)[c - 1] / 4;
        EXPECT_NEAR(tip, want[c - 1], 2e-4 * want[c - 1]) << "load case " << c;
    }
}

}  // namespace
}  // namespace klt
