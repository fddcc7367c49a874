// Whole PLANE jobs (INPUT, PLANE, SOLVE, STRES) against closed forms: cantilever, thick cylinder,
// hydrostatic wall, axisymmetric volume, records, card cases and every code.
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace klt {
namespace {

using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_text;

using test::report_number;

// Nine values of a stress point: S11, S22, S33, S12, angle, S-Mis, S-Max, S-Min, T-Max.
using PointValues = std::array<double, 9>;

struct PlaneJob : test::DeckJob {
    explicit PlaneJob(const std::string& deck) : DeckJob(deck, "T.DAT", "T.OUT", "T.OUT") {}

    // Rows of the node table under `title`: node, six values of 12 columns; "TOT" as node 0.
    std::map<int, std::array<double, 6>> node_table(const std::string& title) const {
        std::istringstream in(report);
        std::string line;
        while (std::getline(in, line) && line != title) {}
        while (std::getline(in, line) && line.rfind(" Nodo", 0) != 0) {}
        std::map<int, std::array<double, 6>> table;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const std::string head = line.substr(0, 5);
            const bool total = head == "  TOT";
            if (!total && head.find_first_not_of(" 0123456789") != std::string::npos) break;
            line.resize(80, ' ');
            const std::size_t first = total ? 6 : 5;  // "  TOT " is a column wider than a node number
            std::array<double, 6> v{};
            for (int k = 0; k < 6; ++k) v[k] = report_number(line.substr(first + 12 * k, 12));
            table[total ? 0 : std::stoi(head)] = v;
            if (total) break;
        }
        return table;
    }
    std::map<int, std::array<double, 6>> displacements(int c = 1) const {
        return node_table(test::displacement_heading(c));
    }
    std::map<int, std::array<double, 6>> reactions(int c = 1) const {
        return node_table(test::reaction_heading(c));
    }
    // Element stress points of case c, keyed "element label" ("4 K-L").
    std::map<std::string, PointValues> points(int c = 1) const {
        std::istringstream in(report);
        std::string line, second;
        while (std::getline(in, line) && line != test::element_heading(c)) {}
        std::map<std::string, PointValues> out;
        while (std::getline(in, line) && line.rfind("RIEPILOGO", 0) != 0 && line.rfind("REAZIONI", 0) != 0) {
            if (line.size() < 9) continue;
            const std::string label = line.substr(6, 3);
            if (label != "CEN" && label != "L-I" && label != "J-K" && label != "I-J" && label != "K-L") continue;
            std::getline(in, second);
            line.resize(80, ' ');
            second.resize(80, ' ');
            PointValues v{};
            for (int k = 0; k < 5; ++k) v[k] = report_number(line.substr(9 + 13 * k, 13));
            for (int k = 0; k < 4; ++k) v[5 + k] = report_number(second.substr(5 + 13 * k, 13));
            out[std::to_string(std::stoi(line.substr(0, 5))) + " " + label] = v;
        }
        return out;
    }
    std::vector<ElementStressRecord> stress_records() const {
        auto file = RecordFile::open_sequential(dir / "T.001", 1, FileStatus::old_file);
        std::vector<ElementStressRecord> records;
        while (file.next_record_length() >= 0) {
            if (file.next_record_length() == 14 * 4) file.skip_record();
            else records.push_back(read_stress_record(file, {}));
        }
        return records;
    }
    GroupHeader group_header() const {
        auto file = RecordFile::open_sequential(dir / "T.001", 1, FileStatus::old_file);
        return read_group_header(file);
    }
    std::vector<ElementStiffnessRecord> stiffness_records() const {
        auto file = RecordFile::open_sequential(dir / "T.010", 10, FileStatus::old_file);
        std::vector<ElementStiffnessRecord> records;
        while (file.next_record_length() >= 0) records.push_back(read_stiffness_record(file, {}));
        return records;
    }
    // The last printed line, past the closing page break.
    std::string last_line() const {
        const auto lines = test::report_lines(report);
        for (auto l = lines.rbegin(); l != lines.rend(); ++l)
            if (l->find_first_not_of(" \f") != std::string::npos) return *l;
        return {};
    }
};

// A PLANE job on nodes given as (Y, Z) or (X, Y, Z), one load case.
struct Deck {
    struct Node {
        double x = 0, y = 0, z = 0;
        std::array<int, 6> codes{1, 0, 0, 1, 1, 1};
        double t = 0;
    };
    std::vector<Node> nodes;
    std::string group_card;  // NTYPE NEL NUMMAT MAXTEMP KANAL KFORM NPRES
    std::string materials = "1 1 0 0 0\n0 1200 0 0 0.25\n0\n";
    std::string pressures;
    std::array<std::string, 5> multipliers{"0", "0", "0", "0", "0"};
    std::string load_table;  // cards and the closing 0 when NPRES > 0
    std::vector<std::string> elements;
    std::string loads;       // SOLVE nodal load cards
    std::string factors = "0 0 0 0 0 0 0 0";

    std::string text() const {
        std::ostringstream s;
        s << "INPUT\nPiano\n" << nodes.size() << " -1 1 0 0 0 0 0\n";
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const Node& d = nodes[n];
            s << n + 1;
            for (int c : d.codes) s << ' ' << c;
            s << ' ' << d.x << ' ' << d.y << ' ' << d.z << ' ' << d.t << " 0\n";
        }
        s << "PLANE\n" << group_card << '\n' << materials << pressures;
        for (const auto& m : multipliers) s << m << '\n';
        s << load_table;
        for (const auto& e : elements) s << e << '\n';
        s << "SOLVE\n" << loads << "0 0 0 0 0 0 0 0\n" << factors << "\nSTRES\n0\nEND\n";
        return s.str();
    }
    int add(double y, double z, std::array<int, 6> codes = {1, 0, 0, 1, 1, 1}) {
        nodes.push_back({0, y, z, codes});
        return static_cast<int>(nodes.size());
    }
};

std::string example(const std::string& name) {
    return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(PlaneJob, CantileverUnderAnEndCouple) {
    const std::string deck = example("plane_cantilever.dat");
    const PlaneJob q6(deck);
    ASSERT_EQ(q6.run.status, 0) << q6.report;
    // M L^2 / (2 EI) = 10 * 16 / 200; the fibres stretch by sigma L / E = 60 * 4 / 1200.
    const auto u = q6.displacements();
    EXPECT_NEAR(u.at(5)[2], -0.8, 1e-4);
    EXPECT_NEAR(u.at(10)[2], -0.8, 1e-4);
    EXPECT_NEAR(u.at(5)[1], -0.2, 1e-4);
    EXPECT_NEAR(u.at(10)[1], 0.2, 1e-4);
    const auto p = q6.points();
    for (int e = 1; e <= 4; ++e) {
        const std::string n = std::to_string(e);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.at(n + " CEN")[k], 0, 1e-9) << e;
        EXPECT_NEAR(p.at(n + " I-J")[1], -60, 1e-3);
        const PointValues& top = p.at(n + " K-L");
        const PointValues want{0, 60, 0, 0, 90, 60, 60, 0, 30};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(k == 4 ? std::abs(top[k]) : top[k], want[k], 1e-3) << e << " value " << k;
    }
    const auto r = q6.reactions();
    EXPECT_NEAR(r.at(1)[1], 10, 1e-3);
    EXPECT_NEAR(r.at(6)[1], -10, 1e-3);
    EXPECT_NEAR(r.at(1)[2], 0, 1e-9);

    struct Case {
        const char* card;
        double tip;
    };
    for (const Case& c : {Case{"4 4 1 1 2 2 0", -0.8}, Case{"4 4 1 1 2 0 0", -0.545455}}) {
        const PlaneJob other(replaced(deck, "4 4 1 1 2 1 0", c.card));
        ASSERT_EQ(other.run.status, 0) << other.report;
        EXPECT_NEAR(other.displacements().at(10)[2], c.tip, 1e-4) << c.card;
    }
}

TEST(PlaneJob, CantileverAsAMembraneInSpace) {
    // The same beam in the X-Y plane: membranes with Z held, with and without the normal spring.
    for (const char* kanal : {"1", "0"}) {
        Deck d;
        d.group_card = std::string("3 4 1 1 ") + kanal + " 1 0";
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 5; ++i) d.nodes.push_back({double(i), double(k), 0, {0, 0, 1, 1, 1, 1}});
        d.nodes[0].codes = {1, 1, 1, 1, 1, 1};
        d.nodes[5].codes = {1, 0, 1, 1, 1, 1};
        d.elements = {"1 1 2 7 6 1 0 0 1 1", "4 4 5 10 9 1 0 0 1 1"};
        d.loads = "5 1 -10 0 0 0 0 0\n10 1 10 0 0 0 0 0\n";
        const PlaneJob job(d.text());
        ASSERT_EQ(job.run.status, 0) << job.report;
        EXPECT_NE(job.report.find("ANALISI PLANE STRESS MEMBRANALE"), std::string::npos);
        EXPECT_NE(job.report.find(std::string("Rigidezza Normale              =     ") + (kanal[0] == '1' ? "Y" : "N")),
                  std::string::npos);
        EXPECT_NEAR(job.displacements().at(10)[1], -0.8, 1e-4) << kanal;
        // The record keeps KANAL as read.
        EXPECT_EQ(job.group_header()[4], kanal[0] - '0');
    }
}

TEST(PlaneJob, TiltedMembranePatchHeldAcrossItsPlane) {
    // Four membranes (Q4) in a plane tilted by 30 degrees about Y, an inner node out of place,
    // pulled along the plane by a stress of 100 (E 1000, nu 0.3, thickness 0.1): u = 0.1 a along
    // the plane, v = -0.03 b. Rigid BOUND springs hold the free nodes along the normal.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    Deck d;
    d.group_card = "3 4 1 1 1 0 0";
    d.materials = "1 1 0 0 0\n0 1000 0 0 0.3\n0\n";
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) {
            const double a = i == 1 && j == 1 ? 1.17 : i, b = i == 1 && j == 1 ? 0.86 : j;
            d.nodes.push_back({a * c, b, a * s, {i == 0, i == 0 && j == 0, i == 0, 1, 1, 1}});
        }
    d.elements = {"1 1 2 5 4 1 0 0 1 0.1", "2 2 3 6 5 1 0 0 1 0.1", "3 4 5 8 7 1 0 0 1 0.1", "4 5 6 9 8 1 0 0 1 0.1"};
    std::ostringstream loads, springs;
    loads.precision(15);
    springs.precision(15);
    for (const auto& [node, force] : {std::pair{3, 5.0}, {6, 10.0}, {9, 5.0}})
        loads << node << " 1 " << force * c << " 0 " << force * s << " 0 0 0\n";
    d.loads = loads.str();
    springs << "BOUND\n7 6 0\n0 0 0 0 0 0 0 0\n";
    for (int node : {2, 3, 5, 6, 8, 9}) springs << node << " 0 " << -s << " 0 " << c << " 1 0 0 0 0 0\n";
    std::string deck = d.text();
    deck.replace(deck.find(" -1 1 0 0 0 0 0"), 15, " -2 1 0 0 0 0 0");
    deck.insert(deck.find("SOLVE\n"), springs.str());
    const PlaneJob job(deck);
    ASSERT_EQ(job.run.status, 0) << job.report;
    const auto u = job.displacements();
    for (const auto& [node, a, b] : {std::tuple{5, 1.17, 0.86}, {9, 2.0, 2.0}}) {
        EXPECT_NEAR(u.at(node)[0], 0.1 * a * c, 1e-4 * 0.1 * a) << node;
        EXPECT_NEAR(u.at(node)[1], -0.03 * b, 1e-4 * 0.03 * b) << node;
        EXPECT_NEAR(u.at(node)[2], 0.1 * a * s, 1e-4 * 0.1 * a) << node;
    }
}

// Thick cylinder a = 3, b = 9 under internal pressure 1, E 1000, nu 0.49: Lame's
// u(a) = (1 + nu) / E * p a^2 / (b^2 - a^2) * ((1 - 2 nu) a + b^2 / a).
constexpr double lame_u = 1.49 / 1000 * 9.0 / 72 * (0.02 * 3 + 81.0 / 3);

// Radial displacement of node 1 under pressure 1 on the sides I-J the load table names.
double inner_displacement(Deck d, const std::string& load_table) {
    d.materials = "1 1 0 0 0\n0 1000 0 0 0.49\n0\n";
    d.pressures = "1 1 1 0\n";
    d.load_table = load_table;
    d.factors = "1 0 0 0 0 0 0 0";
    const PlaneJob job(d.text());
    EXPECT_EQ(job.run.status, 0) << job.report;
    return job.displacements().at(1)[1];
}

double quarter_ring(int formulation) {
    Deck d;
    d.group_card = "4 100 1 1 1 " + std::to_string(formulation) + " 1";
    const auto node = [](int i, int j) { return j * 11 + i + 1; };
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i) {
            const double r = 3 + 0.6 * i, t = std::numbers::pi / 2 * j / 10;
            Deck::Node n{0, r * std::cos(t), r * std::sin(t)};
            if (j == 0) n.codes[2] = 1;   // symmetry across Y
            if (j == 10) n.codes[1] = 1;  // and across Z
            d.nodes.push_back(n);
        }
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            d.elements.push_back(std::to_string(j * 10 + i + 1) + " " + std::to_string(node(i, j + 1)) + " " +
                                 std::to_string(node(i, j)) + " " + std::to_string(node(i + 1, j)) + " " +
                                 std::to_string(node(i + 1, j + 1)) + " 1 0 0 1 0");
    return inner_displacement(d, "1 1 1 91 10\n0\n");
}

double axisymmetric_strip(int formulation) {
    Deck d;
    d.group_card = "4 10 1 1 0 " + std::to_string(formulation) + " 1";
    for (int i = 0; i <= 10; ++i) {
        d.add(3 + 0.6 * i, 0, {1, 0, 1, 1, 1, 1});
        d.add(3 + 0.6 * i, 0.6, {1, 0, 1, 1, 1, 1});
    }
    // Side I-J on the inner face for the first element, every element alike.
    d.elements = {"1 2 1 3 4 1 0 0 2 0", "10 20 19 21 22 1 0 0 2 0"};
    return inner_displacement(d, "1 1 1 0 0\n0\n");
}

TEST(PlaneJob, ThickCylinderInPlaneStrainAndAxisymmetry) {
    for (int f : {1, 2}) {
        EXPECT_NEAR(quarter_ring(f), lame_u, 0.01 * lame_u) << f;
        EXPECT_NEAR(axisymmetric_strip(f), lame_u, 0.01 * lame_u) << f;
    }
    // Plain bilinears lock as nu nears one half.
    EXPECT_NEAR(quarter_ring(0) / lame_u, 0.91, 0.03);
    EXPECT_NEAR(axisymmetric_strip(0) / lame_u, 0.91, 0.03);
}

TEST(PlaneJob, ThickSphereMeshedDownToTheAxis) {
    // Radii 1 and 2, internal pressure 1, E 1000, nu 0.3: u(r) = p a^3 / (E (b^3 - a^3)) ((1 - 2 nu) r
    // + (1 + nu) b^3 / (2 r^2)), 0.8e-3 inside and 0.3e-3 outside. 8 x 32 elements from the equator
    // (Z = 0) to the axis (Y = 0); side I-J of the first ring on the inner face.
    constexpr int nr = 8, nt = 32;
    constexpr double inner = 0.8e-3, outer = 0.3e-3;
    for (int f : {0, 1, 2}) {
        Deck d;
        d.group_card = "4 " + std::to_string(nr * nt) + " 1 1 0 " + std::to_string(f) + " 1";
        for (int j = 0; j <= nt; ++j)
            for (int i = 0; i <= nr; ++i) {
                const double r = 1 + static_cast<double>(i) / nr, t = std::numbers::pi / 2 * j / nt;
                d.add(j == nt ? 0 : r * std::cos(t), j == 0 ? 0 : r * std::sin(t),
                      {1, j == nt ? 1 : 0, j == 0 ? 1 : 0, 1, 1, 1});
            }
        for (int j = 0; j < nt; ++j)
            for (int i = 0; i < nr; ++i) {
                const int a = j * (nr + 1) + i + 1;
                d.elements.push_back(std::to_string(j * nr + i + 1) + " " + std::to_string(a + nr + 1) + " " +
                                     std::to_string(a) + " " + std::to_string(a + 1) + " " +
                                     std::to_string(a + nr + 2) + " 1 0 0 1 1");
            }
        d.materials = "1 1 0 0 0\n0 1000 0 0 0.3\n0\n";
        d.pressures = "1 1 1 0\n";
        d.load_table = "1 1 1 " + std::to_string(1 + (nt - 1) * nr) + " " + std::to_string(nr) + "\n0\n";
        d.factors = "1 0 0 0 0 0 0 0";
        const PlaneJob job(d.text());
        ASSERT_EQ(job.run.status, 0) << job.report;
        // Radial displacement at the equator (Y) and at the poles (Z), inside and outside.
        auto u = [&](int node, int axis) {
            const auto row = test::node_row(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1", node);
            return row ? (*row)[axis] : 0.0;
        };
        const int pole = nt * (nr + 1) + 1;
        EXPECT_NEAR(u(1, 1), inner, 0.01 * inner) << f;
        EXPECT_NEAR(u(nr + 1, 1), outer, 0.01 * outer) << f;
        if (f == 1) {
            // The incompatible modes move the side on the axis radially: Q6 misses at the poles.
            EXPECT_GT(std::abs(u(pole, 2) - inner), 0.05 * inner);
        } else {
            EXPECT_NEAR(u(pole, 2), inner, 0.01 * inner) << f;
            EXPECT_NEAR(u(pole + nr, 2), outer, 0.01 * outer) << f;
        }
    }
}

TEST(PlaneJob, HydrostaticWallCarriesHalfGammaHSquared) {
    // A wall 1 wide, 5 high, water up to Z 4 on its face Y = 0 (sides I-J), gamma 10.
    Deck d;
    d.group_card = "4 5 1 1 1 1 1";
    for (int k = 0; k <= 5; ++k) {
        const std::array<int, 6> codes = k == 0 ? std::array<int, 6>{1, 1, 1, 1, 1, 1} : std::array<int, 6>{1, 0, 0, 1, 1, 1};
        d.add(0, k, codes);
        d.add(1, k, codes);
    }
    d.elements = {"1 3 1 2 4 1 0 0 2 0", "5 11 9 10 12 1 0 0 2 0"};
    d.pressures = "1 2 10 4\n";
    d.load_table = "1 1 1 5 1\n0\n";
    d.factors = "1 0 0 0 0 0 0 0";
    const PlaneJob job(d.text());
    ASSERT_EQ(job.run.status, 0) << job.report;
    EXPECT_NEAR(job.reactions().at(0)[1], -10 * 16 / 2.0, 1e-3);
    // Element 5 lies above the free surface: no load, no flag.
    std::istringstream rows(job.report);
    std::map<int, std::string> flag;
    for (std::string line; std::getline(rows, line);)
        if (line.size() > 55 && line.substr(30, 5) == "    1" && line.substr(0, 6).find_first_not_of(' ') != std::string::npos)
            flag[std::stoi(line.substr(0, 6))] = line.substr(46, 9);
    EXPECT_EQ(flag.at(4), "        *");
    EXPECT_EQ(flag.at(5), "         ");
}

TEST(PlaneJob, AxisymmetricTotalsAreForTheWholeRing) {
    Deck d;
    d.group_card = "4 1 1 1 0 0 0";
    d.materials = "1 1 1 1 0\n0 1000\n0\n";
    d.add(1, 0);
    d.add(2, 0);
    d.add(2, 1);
    d.add(1, 1);
    d.elements = {"1 1 2 3 4"};
    const PlaneJob job(d.text());
    ASSERT_EQ(job.run.status, 0) << job.report;
    EXPECT_NE(job.report.find("VOLUME =  9.4248D+00        PESO =  9.4248D+00        MASSA =  9.4248D+00"),
              std::string::npos);
}

// One element on four nodes with the given element card tail and node codes.
Deck one_element(const std::string& card, const std::string& group = "4 1 1 1 2 1 0") {
    Deck d;
    d.group_card = group;
    d.add(0, 0, {1, 1, 1, 1, 1, 1});
    d.add(1, 0, {1, 0, 1, 1, 1, 1});
    d.add(1, 1);
    d.add(0, 1, {1, 1, 0, 1, 1, 1});
    d.elements = {card};
    return d;
}

TEST(PlaneJob, StressPointCodesThicknessAndRecords) {
    struct Case {
        const char* card;
        int rows, mask, reported;
        const char* thickness;
    };
    const Case cases[] = {
        {"1 1 2 3 3 1 0 40 1 1", 4, 10000, 0, "1.00000"},  // a triangle has no side K-L
        {"1 1 2 3 4 1 0 4 1 1", 20, 1, 4, "1.00000"},
        {"1 1 2 3 4 1 0 30 1 2", 16, 10010, 30, "2.00000"},
        {"1 1 2 3 4 1 0 3 1 1", 16, 10, 3, "1.00000"},
        {"1 1 2 3 4 1 0 24 1 1", 20, 101, 24, "1.00000"},
        {"1 1 2 3 4 1 0 1234 1 1", 20, 1111, 1234, "1.00000"},
        {"1 1 2 3 4 1 0 12340 1 1", 20, 11111, 12340, "1.00000"},
        {"1 1 2 3 4 1 0 -1 1 1", 1, 0, -1, "1.00000"},
    };
    for (const Case& c : cases) {
        const PlaneJob job(one_element(c.card).text());
        ASSERT_EQ(job.run.status, 0) << job.report;
        const auto s = job.stress_records();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].stress_rows, c.rows) << c.card;
        ASSERT_EQ(s[0].values.size(), std::size_t(c.rows * 8 + 8 * c.rows + 1)) << c.card;
        EXPECT_EQ(s[0].values.back(), c.mask) << c.card;
        // Rows of points left out are zero; selected ones are not.
        for (int r = 0; r < c.rows; ++r) {
            int digit = 10000;
            for (int k = 0; k < r / 4; ++k) digit /= 10;
            double largest = 0;
            for (int j = 0; j < 8; ++j) largest = std::max(largest, std::abs(s[0].values[r + c.rows * j]));
            if (c.rows > 1 && r % 4 != 2) {
                EXPECT_EQ(largest > 0, c.mask / digit % 10 != 0) << c.card << " row " << r;
            }
        }
        std::ostringstream row;
        row << std::setw(5) << c.reported << std::setw(11) << c.thickness;
        EXPECT_NE(job.report.find(row.str()), std::string::npos) << c.card << "\n" << job.report;
    }
    // Plane strain THICK 0 is 1.0.
    const PlaneJob strain(one_element("1 1 2 3 4 1 0 0 1 0", "4 1 1 1 1 1 0").text());
    ASSERT_EQ(strain.run.status, 0) << strain.report;
    EXPECT_NE(strain.report.find("    0    1.00000"), std::string::npos);
}

TEST(PlaneJob, RestrainedAndTiedElements) {
    // All four nodes held: zero locations, negative DOF codes, band 0, no bandwidth from it.
    Deck held = one_element("1 1 2 3 4 1 0 0 1 1");
    for (auto& n : held.nodes) n.codes = {1, 1, 1, 1, 1, 1};
    held.nodes.push_back({0, 5, 5, {1, 0, 0, 1, 1, 1}});
    held.nodes.push_back({0, 6, 5, {1, 1, 1, 1, 1, 1}});
    held.nodes.push_back({0, 6, 6, {1, 1, 1, 1, 1, 1}});
    held.nodes.push_back({0, 5, 6, {1, 1, 1, 1, 1, 1}});
    held.group_card = "4 2 1 1 2 1 0";
    held.elements = {"1 1 2 3 4 1 0 0 1 1", "2 5 6 7 8 1 0 0 1 1"};
    held.loads = "5 1 0 1 1 0 0 0\n";
    const PlaneJob job(held.text());
    ASSERT_EQ(job.run.status, 0) << job.report;
    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 2u);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(k[0].location[p], 0);
        EXPECT_LT(k[0].dof_codes[p], 0);
    }
    EXPECT_EQ(k[0].dof_codes[0], -(8 * 1 + 2));
    EXPECT_EQ(k[0].dof_codes[4], -(8 * 1 + 3));
    EXPECT_NE(job.report.find("    1     1     2     3     4    1       0.00             0    1.00000     0"),
              std::string::npos);
    EXPECT_NE(job.report.find("Larghezza di Semi-Banda        =      2"), std::string::npos);

    // Node 3 tied to node 5 in Y and Z: two master rotations more for each.
    Deck tied = one_element("1 1 2 3 4 1 0 0 1 1");
    tied.nodes[2].codes = {1, 5, 5, 1, 1, 1};
    tied.nodes.push_back({0, 3, 3, {1, 0, 0, 0, 0, 0}});
    tied.loads = "5 1 0 1 0 0 0 0\n";
    const PlaneJob t(tied.text());
    ASSERT_EQ(t.run.status, 0) << t.report;
    const auto tk = t.stiffness_records();
    ASSERT_EQ(tk.size(), 1u);
    EXPECT_EQ(tk[0].nd(), 12);
    EXPECT_EQ(tk[0].dof_codes[2], 8 * 5 + 2);
    EXPECT_EQ(tk[0].dof_codes[6], 8 * 5 + 3);

    // A membrane whose node 3 follows node 5 in X, Y and Z: ND 12 + 6.
    Deck membrane;
    membrane.group_card = "3 1 1 1 1 1 0";
    membrane.nodes = {{0, 0, 0, {1, 1, 1, 1, 1, 1}},
                      {1, 0, 0, {0, 1, 1, 1, 1, 1}},
                      {1, 1, 0, {5, 5, 5, 1, 1, 1}},
                      {0, 1, 0, {1, 0, 1, 1, 1, 1}},
                      {3, 3, 0, {0, 0, 1, 0, 0, 0}}};
    membrane.elements = {"1 1 2 3 4 1 0 0 1 1"};
    membrane.loads = "5 1 1 0 0 0 0 0\n";
    const PlaneJob m(membrane.text());
    ASSERT_EQ(m.run.status, 0) << m.report;
    const auto mk = m.stiffness_records();
    ASSERT_EQ(mk.size(), 1u);
    EXPECT_EQ(mk[0].nd(), 18);
    EXPECT_EQ(mk[0].dof_codes[2], 8 * 5 + 1);
}

// A node named twice is a degenerate element in every formulation (39), however the mode
// condensation or the Gauss points would have taken it; only K = L, the triangle, is allowed.
TEST(PlaneJob, RepeatedNodesOtherThanTheTrianglesStopWith39) {
    struct Case {
        const char* name;
        const char* nodes;  // I J K L
        bool membrane;
    };
    const Case cases[] = {
        {"I = J", "1 1 3 4", false}, {"J = K", "1 2 2 4", false}, {"L = I", "1 2 3 1", false},
        {"I = K", "1 2 1 4", false}, {"J = L", "1 2 3 2", false}, {"membrane J = K", "1 2 2 4", true},
        {"membrane I = J = K", "1 1 1 4", true},
    };
    for (const int formulation : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", formulation " + std::to_string(formulation));
            const std::string group = std::string(c.membrane ? "3" : "4") + " 1 1 1 2 " + std::to_string(formulation) + " 0";
            const PlaneJob job(one_element("1 " + std::string(c.nodes) + " 1 0 0 1 1", group).text());
            EXPECT_EQ(job.run.status, 39) << job.report;
            EXPECT_EQ(job.last_line(), "Messaggio di Errore del Solutore - Codice di Errore =  39 - Esecuzione Terminata");
        }
        for (const bool membrane : {false, true}) {
            SCOPED_TRACE(std::string(membrane ? "membrane" : "plane") + " triangle, formulation " +
                         std::to_string(formulation));
            const std::string group = std::string(membrane ? "3" : "4") + " 1 1 1 2 " + std::to_string(formulation) + " 0";
            const PlaneJob job(one_element("1 1 2 3 3 1 0 0 1 1", group).text());
            EXPECT_EQ(job.run.status, 0) << job.report;
        }
    }
}

TEST(PlaneJob, EveryCodeEndsTheJobWithItsLine) {
    struct Case {
        std::function<void(Deck&)> change;
        int code;
    };
    const Case cases[] = {
        {[](Deck& d) { d.elements.clear(); }, 6},
        {[](Deck& d) { d.group_card = "4 1 1 1 3 1 0"; }, 34},
        {[](Deck& d) { d.group_card = "5 1 1 1 2 1 0"; }, 34},
        {[](Deck& d) { d.materials = "2 1 0 0 0\n0 1000\n0\n"; }, 36},
        {[](Deck& d) { d.materials = "1 1 0 0 0\n0 0\n0\n"; }, 37},
        {[](Deck& d) { d.materials = "1 1 0 0 0\n0 1000 0 0 0.6\n0\n", d.group_card = "4 1 1 1 1 1 0"; }, 37},
        {[](Deck& d) { d.elements = {"1 1 2 3 4 1 0 5 1 1"}; }, 38},
        {[](Deck& d) { d.elements = {"1 1 2 3 4 1 0 0 1 0"}; }, 38},             // plane stress THICK 0
        {[](Deck& d) { d.elements = {"1 1 2 3 4 1 0 0 1 1.5"}, d.group_card = "4 1 1 1 1 1 0"; }, 38},
        {[](Deck& d) { d.elements = {"1 1 2 3 4 1 0 11234 1 1"}; }, 38},
        {[](Deck& d) { d.elements = {"1 1 2 3 4 1 0 1203 1 1"}; }, 38},
        {[](Deck& d) { d.elements = {"1 1 4 3 2 1 0 0 1 1"}; }, 39},                         // clockwise
        {[](Deck& d) { d.nodes[0].y = -0.001, d.group_card = "4 1 1 1 0 1 0"; }, 40},
        {[](Deck& d) { d.group_card = "4 1 1 1 2 1 1", d.pressures = "1 3 1 0\n"; }, 73},
        {[](Deck& d) { d.group_card = "4 1 1 1 2 1 1", d.pressures = "1 1 1 0\n", d.load_table = "9 1 1 0 0\n0\n"; },
         74},
        {[](Deck& d) {
             d.group_card = "4 2 1 1 2 1 0";
             d.elements = {"1 1 2 3 4 1 0 0 1 1", "1 1 2 3 4 1 0 0 1 1"};
         },
         38},  // N not above the last element produced
    };
    for (const Case& c : cases) {
        Deck d = one_element("1 1 2 3 4 1 0 0 1 1");
        c.change(d);
        const PlaneJob job(d.text());
        EXPECT_EQ(job.run.status, c.code) << d.text();
        EXPECT_EQ(job.last_line(), "Messaggio di Errore del Solutore - Codice di Errore =" + std::string(c.code < 10 ? "   " : "  ") +
                                       std::to_string(c.code) + " - Esecuzione Terminata")
            << d.text();
    }
}

}  // namespace
}  // namespace klt
