// Whole jobs with the nodes renumbered: the same answers as in node order, in a narrower band,
// and the card faults of the read-ahead named by their line.
#include "input/input_job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

using test::JobRun;
using test::run_deck;
using ::testing::HasSubstr;
using ::testing::Not;

// A plane Pratt truss of `panels` panels numbered along each chord in turn (bottom 1..n+1, top
// n+2..2n+2), so that the members joining the chords span n+1 node numbers. One more node is
// tied to the top middle node and carries the load.
std::string ladder_deck(int panels, int option) {
    // With 6 panels the bottom chord is nodes 1 to 7, the top chord 8 to 14, the master 11 and the
    // tied node 15.
    const int n = panels;
    const int bottom = 1, top = n + 2, tied = 2 * n + 3;
    const int master = top + n / 2;
    std::ostringstream d;
    // The option goes into the fourth field of the control card: 0 keeps the node order, while 1
    // and 2 both ask for renumbering.
    d << "INPUT\nTravatura numerata lungo i correnti\n" << tied << " -1 1 " << option << " 0 0 0 0\n";
    // The left end is held in X and Y, the right end in Y alone, so the truss is simply supported.
    // Z is held at each node, which keeps the problem plane.
    for (int i = 0; i <= n; ++i)
        d << bottom + i << ' ' << (i == 0 ? 1 : 0) << ' ' << (i == 0 || i == n ? 1 : 0) << " 1 0 0 0 " << i
          << " 0 0 0 0\n";
    for (int i = 0; i <= n; ++i) d << top + i << " 0 0 1 0 0 0 " << i << " 1 0 0 0\n";
    // In the X and Y fields the tied node gives its master's number where other nodes give 0 or 1.
    // It sits at the master's coordinates, and no member reaches it, so the load passes into the
    // truss through the tie alone.
    d << tied << ' ' << master << ' ' << master << " 1 0 0 0 " << n / 2 << " 1 0 0 0\n";
    // The four loops give n bottom chords, n top chords, n + 1 posts and n diagonals, 4n + 1 in
    // all. For 6 panels that is 25 members, which with 3 reactions match the 28 in-plane freedoms
    // of the 14 chord nodes: the truss is statically determinate.
    std::vector<std::pair<int, int>> members;
    for (int i = 0; i < n; ++i) members.emplace_back(bottom + i, bottom + i + 1);
    for (int i = 0; i < n; ++i) members.emplace_back(top + i, top + i + 1);
    for (int i = 0; i <= n; ++i) members.emplace_back(bottom + i, top + i);
    // Diagonals are mirrored about midspan, with their lower end nearer the centre. For 6 panels
    // the first joins 2 and 8, while the fourth joins 4 and 12. The right half therefore has the
    // widest number gap, n + 2 = 8, which renumbering has to reduce.
    for (int i = 0; i < n; ++i) members.emplace_back(i < n / 2 ? bottom + i + 1 : bottom + i, i < n / 2 ? top + i : top + i + 1);
    d << "TRUSS\n1 " << members.size() << " 1\n1 1000 0 1 0 0 0\n";
    for (int k = 0; k < 4; ++k) d << "0 0 0 0 0 0 0 0\n";
    for (std::size_t e = 0; e < members.size(); ++e)
        d << e + 1 << ' ' << members[e].first << ' ' << members[e].second << " 1 0 0\n";
    // The only load is -10 in Y on the tied node, in case 1. The tables compared later are those
    // of this case.
    d << "SOLVE\n" << tied << " 1 0 -10 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

// Rows of the table under `heading` up to the next blank line: first field, then the numbers.
std::map<int, std::vector<double>> rows_under(const JobRun& run, const std::string& heading) {
    // Rows are keyed by their first field, so tables can be compared by node whatever order they
    // are printed in. A key met twice keeps its last row.
    std::map<int, std::vector<double>> rows;
    const auto lines = run.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A match anywhere in the line is enough, and the first line that matches decides: later
        // tables with the same heading are not read.
        if (lines[i].find(heading) == std::string::npos) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && lines[j].empty()) ++j;  // blank lines, then the column headings
        while (j < lines.size() && !lines[j].empty()) ++j;
        // The extra step skips the single blank line between the column headings and the first
        // row. Rows then run to a blank line, a form feed or the end of the report, so a table
        // continued on another page is read only as far as the page break.
        for (++j; j < lines.size() && !lines[j].empty() && lines[j][0] != '\f'; ++j) {
            std::string text = lines[j];
            for (char& ch : text) {
                // A flag letter printed against a number would stop the stream there and lose the
                // rest of the row, so it becomes a blank.
                if (ch == 's' || ch == 'c') ch = ' ';  // tie and coupling flags
                // Stream extraction does not accept the Fortran exponent letter: 1.5D-03 has to
                // become 1.5E-03 to be read as one number.
                if (ch == 'D') ch = 'E';
            }
            std::istringstream in(text);
            int key = 0;
            in >> key;
            std::vector<double> values;
            // Reading ends at the first field that is not a number, so the last value kept is the
            // last of the unbroken numeric run. The NOPT checks rely on that through back().
            for (double v; in >> v;) values.push_back(v);
            rows[key] = values;
        }
        return rows;
    }
    // A missing table fails the test but does not stop it. The caller gets an empty map, on which
    // a later at() throws.
    ADD_FAILURE() << "no table " << heading;
    return rows;
}

// Takes the number after the equals sign on the first half-band line of the report, or gives -1
// when no line starts that way.
int half_band(const JobRun& run) {
    for (const auto& line : run.lines())
        if (line.starts_with("Larghezza di Semi-Banda")) return std::stoi(line.substr(line.find('=') + 1));
    return -1;
}

// The tables under `headings` agree node by node (element by element) to round-off.
void expect_same_tables(const JobRun& plain, const JobRun& renumbered, std::initializer_list<const char*> headings) {
    for (const auto* heading : headings) {
        const auto want = rows_under(plain, heading);
        const auto got = rows_under(renumbered, heading);
        // Sizes are checked before any lookup. The fatal assertion leaves only this function, so
        // the calling test still goes on to its next check.
        ASSERT_EQ(got.size(), want.size()) << heading;
        for (const auto& [node, values] : want) {
            ASSERT_EQ(got.at(node).size(), values.size()) << node;
            // The absolute part covers values that should be zero, where a relative tolerance
            // would allow nothing. For a value of 20 the margin is 1e-9 + 2e-5.
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_NEAR(got.at(node)[k], values[k], 1e-9 + 1e-6 * std::abs(values[k])) << heading << node;
        }
    }
}

// The new numbers stand in the NOPT column: a permutation of the nodes.
void expect_order_is_a_permutation(const JobRun& run) {
    // Once sorted, a permutation of n nodes must read 1, 2, ..., n. A duplicate shows at once: 1,
    // 2, 2, 4 fails at the third place, where 3 is expected.
    std::vector<int> nopt;
    for (const auto& [node, values] : rows_under(run, "NUMERI DI EQUAZIONE")) nopt.push_back(int(values.back()));
    std::sort(nopt.begin(), nopt.end());
    for (std::size_t i = 0; i < nopt.size(); ++i) EXPECT_EQ(nopt[i], int(i) + 1);
}

TEST(RenumberingJob, LadderGivesTheSameAnswersInANarrowerBand) {
    // The run in node order is the reference for both options, so it must succeed before anything
    // is compared with it.
    const JobRun plain = run_deck(ladder_deck(6, 0));
    ASSERT_EQ(plain.exit_status, 0) << plain.report;
    for (const int option : {1, 2}) {
        SCOPED_TRACE(option);
        const JobRun renumbered = run_deck(ladder_deck(6, option));
        ASSERT_EQ(renumbered.exit_status, 0) << renumbered.report;
        EXPECT_LT(half_band(renumbered), half_band(plain));
        EXPECT_THAT(renumbered.report, HasSubstr("Max. Differenza Nodale:   Originale ="));
        // The two options differ in what they print: the generated nodal data must be absent with
        // option 1 and present with option 2.
        EXPECT_EQ(renumbered.table_rows("DATI NODALI GENERATI").empty(), option == 1);
        expect_same_tables(plain, renumbered, {"SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1",
                                               "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1"});
        expect_order_is_a_permutation(renumbered);
    }
}

// A deck run in node order and renumbered: the same displacements and reactions, a narrower
// band, NOPT a permutation; returns the renumbered run.
JobRun expect_renumbering_keeps_the_answers(const std::function<std::string(int)>& deck) {
    // The builder is called twice with nothing but the option changed, so a difference in the
    // answers can come only from the renumbering.
    const JobRun plain = run_deck(deck(0));
    // Fatal assertions need a function returning void, and this one returns the run. A failed job
    // is therefore recorded here, and the comparisons below still execute.
    EXPECT_EQ(plain.exit_status, 0) << plain.report;
    JobRun renumbered = run_deck(deck(1));
    EXPECT_EQ(renumbered.exit_status, 0) << renumbered.report;
    EXPECT_LT(half_band(renumbered), half_band(plain));
    expect_same_tables(plain, renumbered, {"SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1",
                                           "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1"});
    expect_order_is_a_permutation(renumbered);
    return renumbered;
}

// A simply supported 4 x 4 shell plate under a central point load, its 25 nodes numbered by a
// scattering permutation of the grid.
std::string scattered_plate_deck(int option) {
    constexpr int side = 5, nodes = side * side;
    // 7 and 25 share no factor, so multiplying by 7 modulo 25 gives each grid point its own
    // number. The first row becomes 1, 8, 15, 22, 4, and the centre, grid position 12, becomes 84
    // % 25 + 1 = 10.
    const auto number = [](int i, int j) { return (7 * (j * side + i)) % nodes + 1; };
    // Cards are made in grid order but stored under their node number, so that they can be written
    // in ascending order. Slot 0 stays empty because nodes count from 1.
    std::vector<std::string> cards(nodes + 1);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Z is held on the boundary only, which makes the supports simple. X, Y and the third
            // rotation are held at all nodes, leaving Z and two rotations to bending.
            const bool edge = i == 0 || j == 0 || i == side - 1 || j == side - 1;
            std::ostringstream c;
            c << number(i, j) << " 1 1 " << (edge ? 1 : 0) << " 0 0 1 " << 0.25 * i << ' ' << 0.25 * j << " 0 0 0\n";
            cards[number(i, j)] = c.str();
        }
    std::ostringstream d;
    d << "INPUT\nPiastra numerata a salti\n" << nodes << " 1 1 " << option << " 0 0 0 0\n";
    for (int n = 1; n <= nodes; ++n) d << cards[n];
    d << "SHELL\n6 16 1 1 0 0 0 0\n1 1 0 0 0\n0 10920 0 0.3 0 0 0\n";
    for (int k = 0; k < 5; ++k) d << "0 0 0 0 0 0 0 0\n";
    int e = 0;
    // Corners go round each square in one sense, starting at its lowest i and j. The first element
    // joins nodes 1, 8, 18 and 11.
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i)
            d << ++e << ' ' << number(i, j) << ' ' << number(i + 1, j) << ' ' << number(i + 1, j + 1) << ' '
              << number(i, j + 1) << " 1 0.1 0 0 0\n";
    d << "SOLVE\n" << number(2, 2) << " 1 0 0 -1 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(RenumberingJob, ScatteredShellPlateGivesTheSameAnswers) {
    const JobRun renumbered = expect_renumbering_keeps_the_answers(scattered_plate_deck);
    // The centre sinks under its load.
    const auto centre = rows_under(renumbered, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1").at((7 * 12) % 25 + 1);
    // The row holds the numbers after the node number, so index 2 is the Z displacement. The node
    // looked up is 10, the one that carries the load.
    EXPECT_LT(centre[2], 0);
}

// A plane-stress cantilever of 8 x 2 unit squares in the Y-Z plane under a tip couple and a tip
// shear, its 27 nodes scattered by a permutation of the grid.
std::string scattered_cantilever_deck(int option) {
    constexpr int along = 9, across = 3, nodes = along * across;
    // 11 and 27 share no factor, so the numbers stay distinct. Along the lower edge they begin 1,
    // 12, 23, 7.
    const auto number = [](int i, int j) { return (11 * (j * along + i)) % nodes + 1; };
    std::vector<std::string> cards(nodes + 1);
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < along; ++i) {
            std::ostringstream c;
            // X is held throughout because the mesh lies in Y-Z. The root is held in Y at its
            // three nodes but in Z at one only: enough to stop rigid motion while the root section
            // can still change depth.
            c << number(i, j) << " 1 " << (i == 0 ? 1 : 0) << ' ' << (i == 0 && j == 0 ? 1 : 0) << " 1 1 1 0 " << i
              << ' ' << j << " 0 0\n";
            cards[number(i, j)] = c.str();
        }
    std::ostringstream d;
    d << "INPUT\nMensola piana numerata a salti\n" << nodes << " -1 1 " << option << " 0 0 0 0\n";
    for (int n = 1; n <= nodes; ++n) d << cards[n];
    d << "PLANE\n4 16 1 1 2 1 0\n1 1 0 0 0\n0 1200 0 0 0.25\n0\n";
    for (int k = 0; k < 5; ++k) d << "0 0 0 0 0 0 0 0\n";
    int e = 0;
    for (int j = 0; j + 1 < across; ++j)
        for (int i = 0; i + 1 < along; ++i)
            d << ++e << ' ' << number(i, j) << ' ' << number(i + 1, j) << ' ' << number(i + 1, j + 1) << ' '
              << number(i, j + 1) << " 1 0 340 1 1\n";
    // Forces of -10 and +10 in Y, 2 apart in Z, make a couple of 20. The two -1 loads add a shear
    // of 2, worth 16 at the root 8 away, and both bend the tip the same way.
    d << "SOLVE\n" << number(8, 0) << " 1 0 -10 -1 0 0 0\n" << number(8, 2) << " 1 0 10 -1 0 0 0\n"
      << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(RenumberingJob, ScatteredPlaneCantileverGivesTheSameAnswers) {
    // No closed-form value is checked here: the run in node order is the only reference, and the
    // returned run is not needed.
    expect_renumbering_keeps_the_answers(scattered_cantilever_deck);
}

// A column of four unit bricks along X under a tip couple (held at the root as a cantilever),
// its 20 nodes scattered by a permutation.
std::string scattered_brick_column_deck(int option) {
    constexpr int nodes = 20;
    // Level k along X, corner q of the section: (Y, Z) = (0, 0), (1, 0), (0, 1), (1, 1).
    const auto number = [](int k, int q) { return (7 * (4 * k + q)) % nodes + 1; };
    std::vector<std::string> cards(nodes + 1);
    // The root is held in X at its four corners, in Y at corner 0 and in Z at corners 0 and 1. The
    // second Z support stops the column turning about X, and the section is otherwise free to
    // contract sideways.
    constexpr int root_codes[4][3] = {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 0, 0}};
    for (int k = 0; k <= 4; ++k)
        for (int q = 0; q < 4; ++q) {
            std::ostringstream c;
            c << number(k, q);
            for (int f = 0; f < 3; ++f) c << ' ' << (k == 0 ? root_codes[q][f] : 0);
            // The corner index is split into coordinates: the remainder by 2 is Y and the quotient
            // is Z, so corner 2 lies at (0, 1). The three rotations are held, as the bricks use
            // translations only.
            c << " 1 1 1 " << k << ' ' << q % 2 << ' ' << q / 2 << " 0 0\n";
            cards[number(k, q)] = c.str();
        }
    std::ostringstream d;
    d << "INPUT\nColonna di brick numerata a salti\n" << nodes << " -1 1 " << option << " 0 0 0 0\n";
    for (int n = 1; n <= nodes; ++n) d << cards[n];
    d << "SOLID\n5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 1200 0 0 0.25 0 0\n0 0 0 0 0 0\n";
    for (int k = 0; k < 5; ++k) d << "0 0 0 0 0 0 0 0\n";
    // Each brick lists its face at Z = 0 going round, then the face at Z = 1 in the same order.
    // The first one reads 1, 9, 16, 8, 15, 3, 10, 2.
    for (int k = 0; k < 4; ++k)
        d << k + 1 << ' ' << number(k, 0) << ' ' << number(k + 1, 0) << ' ' << number(k + 1, 1) << ' ' << number(k, 1)
          << ' ' << number(k, 2) << ' ' << number(k + 1, 2) << ' ' << number(k + 1, 3) << ' ' << number(k, 3)
          << " 1 0 1\n";
    d << "SOLVE\n";
    // The two corners at Z = 0 are pushed with -5 in X and the two at Z = 1 pulled with +5. The
    // net force is zero and the couple is 10 x 1 = 10, the moment used in the closed-form check.
    for (int q = 0; q < 4; ++q) d << number(4, q) << " 1 " << (q < 2 ? -5 : 5) << " 0 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(RenumberingJob, ScatteredBrickColumnGivesTheSameAnswers) {
    const JobRun renumbered = expect_renumbering_keeps_the_answers(scattered_brick_column_deck);
    // M L^2 / (2 E I) = 10 * 16 / (2 * 1200 / 12) = 0.8 at the tip.
    const auto tip = rows_under(renumbered, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1").at(7 * 16 % 20 + 1);
    // Node 13 is corner 0 of the last level. The pull at Z = 1 stretches the upper side, so the
    // column bends towards negative Z.
    EXPECT_NEAR(tip[2], -0.8, 1e-4);
}

// A continuous BEAMX beam of two spans of 4 along X, nine nodes scattered by a permutation.
std::string scattered_beamx_deck(int option) {
    constexpr int nodes = 9;
    // 4 and 9 share no factor. Along the beam the numbers run 1, 5, 9, 4, 8, 3, 7, 2, 6, so
    // neighbours are 4 or 5 apart, where numbering from one end would leave them 1 apart.
    const auto number = [](int i) { return (4 * i) % nodes + 1; };
    std::vector<std::string> cards(nodes + 1);
    for (int i = 0; i < nodes; ++i) {
        // Positions 0, 4 and 8 are held in Z, giving the two spans. X is held at the first one
        // only, and of the rotations just the one about Y is free, so the beam bends in the X-Z
        // plane.
        const bool support = i % 4 == 0;
        std::ostringstream c;
        c << number(i) << ' ' << (i == 0 ? 1 : 0) << " 1 " << (support ? 1 : 0) << " 1 0 1 " << i << " 0 0 0 0\n";
        cards[number(i)] = c.str();
    }
    std::ostringstream d;
    d << "INPUT\nTrave continua numerata a salti\n" << nodes << " 1 1 " << option << " 0 0 0 0\n";
    for (int n = 1; n <= nodes; ++n) d << cards[n];
    d << "BEAMX\n2 8 1 0 1 0 0 0 0 0\n1 3e7 0.2 0 0 0\n1 1 1.0 0.5 0 0 0 0\n";
    for (int k = 0; k < 3; ++k) d << "0 0 0 0 0 0 0 0\n";
    for (int e = 0; e < 8; ++e) d << e + 1 << ' ' << number(e) << ' ' << number(e + 1) << " -3 1 1 1 0 0 0 0 0 0\n";
    // The midspan loads sit on nodes 9 and 7. Being unequal, they make the spans answer
    // differently, so results swapped between mirrored nodes would not match.
    d << "SOLVE\n" << number(2) << " 1 0 0 -10 0 0 0\n" << number(6) << " 1 0 0 -5 0 0 0\n"
      << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(RenumberingJob, ScatteredBeamxBeamGivesTheSameAnswers) {
    expect_renumbering_keeps_the_answers(scattered_beamx_deck);
}

TEST(RenumberingJob, ChainIsNumberedFromItsEndAndReported) {
    // By position the chain runs 1, 3, 5, 2, 4. The member from 5 to 2 gives the original
    // difference of 3. Numbered from node 1 along the chain, each member joins consecutive numbers
    // and the difference falls to 1.
    const std::string deck = "INPUT\nCatena\n5 -1 0 1 0 0 0 0\n"
                             "1 1 1 1 0 0 0 0 0 0 0 0\n2 0 1 1 0 0 0 3 0 0 0 0\n3 0 1 1 0 0 0 1 0 0 0 0\n"
                             "4 0 1 1 0 0 0 4 0 0 0 0\n5 0 1 1 0 0 0 2 0 0 0 0\n"
                             "TRUSS\n1 4 1\n1 1000 0 1 0 0 0\n0\n0\n0\n0\n"
                             "1 1 3 1 0 0\n2 3 5 1 0 0\n3 5 2 1 0 0\n4 2 4 1 0 0\nEND\n";
    const JobRun run = run_deck(deck);
    ASSERT_EQ(run.exit_status, 0) << run.report;
    EXPECT_THAT(run.report, HasSubstr("OTTIMIZZAZIONE DI CUTHILL-MCKEE\n\nMax. Differenza Nodale:   Originale =     3"
                                      "     Ottimizzata =     1\n"));
    // In each row the first value is the X equation and the last is the node's place in the new
    // order.
    const auto rows = rows_under(run, "NUMERI DI EQUAZIONE");
    const std::map<int, int> want{{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 3}};
    for (const auto& [node, order] : want) EXPECT_EQ(int(rows.at(node).back()), order) << node;
    // Equations follow the new order: node 3 (second) has equation 1, as node 1 is fixed.
    EXPECT_EQ(int(rows.at(3)[0]), 1);
}

TEST(RenumberingJob, ANumberingAlreadyInOrderIsKept) {
    // Node 2 has no card of its own: the last field of node 3's card has it generated between 1
    // and 3. Both members already join consecutive numbers, and no order can do better than a
    // difference of 1.
    const std::string deck = "INPUT\nCatena in ordine\n3 -1 0 1 0 0 0 0\n"
                             "1 1 1 1 0 0 0 0 0 0 0 0\n3 0 1 1 0 0 0 2 0 0 0 1\n"
                             "TRUSS\n1 2 1\n1 1000 0 1 0 0 0\n0\n0\n0\n0\n1 1 2 1 0 0\n2 2 3 1 0 0\nEND\n";
    const JobRun run = run_deck(deck);
    ASSERT_EQ(run.exit_status, 0) << run.report;
    // When the order is kept the report gives a single difference, not the original and optimised
    // pair.
    EXPECT_THAT(run.report, HasSubstr("\nMax. Differenza Nodale =     1\n"));
    EXPECT_FALSE(run.table_rows("DATI NODALI GENERATI").empty());
}

// Card faults met while reading ahead: the line, counting INPUT as line 1, and the module's code.
TEST(RenumberingJob, CardFaultsNameTheirLine) {
    const std::string head = "INPUT\nT\n4 -1 0 1 0 0 0 0\n1 1 1 1 0 0 0 0 0 0 0 0\n4 0 0 1 0 0 0 3 0 0 0 1\n";
    struct Case {
        const char* name;
        std::string deck;
        int code;
        int line;
    };
    // Material 1 with one temperature row of two cards, then the five multiplier cards.
    const std::string continuum_blocks = "1 1\n0 1000 0 0 0.25 0 0\n0 0 0 0\n0\n0\n0\n0\n0\n";
    const Case cases[] = {
        {"first node card", "INPUT\nT\n4 -1 0 1 0 0 0 0\n0 1 1 1 0 0 0 0 0 0 0 0\n", 10, 4},
        {"32 groups and a tie", "INPUT\nT\n2 -32 0 1 0 0 0 0\n1 2 1 1 0 0 0 0 0 0 0 0\n2 1 1 1 0 0 0 1 0 0 0 0\n",
         7, 5},
        {"truss element", head + "TRUSS\n1 3 1\n1 1 0 1 0 0 0\n0\n0\n0\n0\n1 1 2 1 0 0\n4 2 3 1 0 0\n", 21, 14},
        {"truss generated past the last node", head + "TRUSS\n1 3 1\n1 1 0 1 0 0 0\n0\n0\n0\n0\n1 3 4 1 0 0\n3 3 4 1 0 0\n",
         21, 14},
        {"beam count", head + "BEAM\n2 1 0 -1 0 0\n", 24, 7},
        {"beam element", head + "BEAM\n2 1 0 0 0 0\n0\n0\n0\n0\n0\n1 1 5 1 0 0 0 0 0 0 0 0 0\n", 30, 13},
        {"beamx element", head + "BEAMX\n2 1 1 0 1 0 0 0\n0\n0\n0\n0\n0\n1 1 7 1 0 0 0 0 0 0 0 0 0\n", 30, 13},
        {"plane element", head + "PLANE\n4 1 1 1 2 1 0\n" + continuum_blocks + "1 1 2 3 9 0 0 0 0 0\n", 38, 16},
        {"plane count", head + "PLANE\n4 1 -1 1 2 1 0\n", 34, 7},
        {"solid row count", head + "SOLID\n5 1 1 1 0 0\n1 -1\n", 63, 8},
        {"solid element", head + "SOLID\n5 2 1 1 0 0\n" + continuum_blocks + "1 1 2 3 4 1 2 3 4 0 0 0\n2 1 2 3 9 1 2 3 4 0 0 0\n", 62, 17},
        {"shell element", head + "SHELL\n6 1 1 1 0 0\n1 1\n0 1000 0 0.25 0 0 0\n0\n0\n0\n0\n0\n1 1 2 3 5 0 0 0 0 0\n", 58, 15},
        {"bound spring", head + "BOUND\n7 1 0\n0\n5 1 0 0 0 1 0 0 0 0 0\n", 11, 9},
        {"group card", head + "TRUSS\n1 0 1\n", 70, 7},
        {"no keyword line", head + "SOLVE\n", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobRun run = run_deck(c.deck);
        EXPECT_EQ(run.exit_status, c.code) << run.report;
        std::ostringstream line;
        // The number is right-aligned in seven columns. With the line breaks added around the
        // text, the match covers the whole report line, so 14 cannot pass for 140.
        line << "Errore nei Dati alla Linea" << std::setw(7) << c.line;
        EXPECT_THAT(run.report, HasSubstr("\n" + line.str() + "\n")) << run.report;
    }
}

// A group card fault stops a job with its module's code whether the nodes are renumbered or not:
// the read-ahead checks the card as the module does. Each deck is whole but for its one fault.
TEST(RenumberingJob, GroupCardFaultsStopWithTheModulesCodeEitherWay) {
    // The option is the only thing that changes in the shared opening cards, so both runs of a
    // case meet the same fault.
    const auto head = [](int option) {
        return "INPUT\nT\n4 -1 0 " + std::to_string(option) +
               " 0 0 0 0\n1 1 1 1 0 0 0 0 0 0 0 0\n4 0 0 1 0 0 0 3 0 0 0 1\n";
    };
    const std::string continuum_blocks = "1 1\n0 1000 0 0 0.25 0 0\n0 0 0 0\n0\n0\n0\n0\n0\n";
    const std::string solid_blocks = continuum_blocks + "1 1 2 3 4 1 2 3 4 0 0 0\n";
    const std::string beamx_blocks = "0\n0\n0\n0\n0\n1 1 2 1 0 0 0 0 0 0 0 0 0\n";
    // The group text leaves out the opening cards and END, which the loop adds. Only the exit
    // status is compared, so no line number is kept.
    struct Case {
        const char* name;
        std::string group;
        int code;
    };
    // The code depends on the card at fault as well as on the module: a negative row count gives
    // 66 on the solid control card but 63 on the material card, and a truss gives 15 for its
    // counts but 21 for an element joining a node to itself.
    const Case cases[] = {
        {"truss negative property count", "TRUSS\n1 1 -1\n0\n0\n0\n0\n1 1 2 1 0 0\n", 15},
        {"truss I = J", "TRUSS\n1 1 1\n1 1000 0 1 0 0 0\n0\n0\n0\n0\n1 2 2 1 0 0\n", 21},
        {"beam negative load count", "BEAM\n2 1 0 0 0 -1\n0\n0\n0\n0\n0\n1 1 2 1 0 0 0 0 0 0 0 0 0\n", 24},
        {"beamx no geometric set", "BEAMX\n2 1 0 0 1 0 0 0\n" + beamx_blocks, 24},
        {"beamx no material", "BEAMX\n2 1 1 0 0 0 0 0\n" + beamx_blocks, 24},
        {"beamx type of a shell", "BEAMX\n6 1 1 0 1 0 1 0\n0\n" + beamx_blocks, 24},
        {"beamx convention 3", "BEAMX\n2 1 1 0 1 0 0 0 0 3\n" + beamx_blocks, 24},
        {"plane negative pressure count", "PLANE\n4 1 1 1 2 1 -1\n" + continuum_blocks + "1 1 2 3 4 0 0 0 0 0\n", 34},
        {"plane formulation 3", "PLANE\n4 1 1 1 2 3 0\n" + continuum_blocks + "1 1 2 3 4 0 0 0 0 0\n", 34},
        {"solid negative pressure count", "SOLID\n5 1 1 1 -1 0\n" + solid_blocks, 66},
        {"solid negative row count", "SOLID\n5 1 1 -1 0 0\n" + solid_blocks, 66},
        {"solid negative material count", "SOLID\n5 1 -1 1 0 0\n" + solid_blocks, 66},
        {"solid face 7", "SOLID\n5 1 1 1 0 7\n" + solid_blocks, 66},
        {"solid negative row count on its material card", "SOLID\n5 1 1 1 0 0\n1 -1\n", 63},
        {"shell negative pressure count",
         "SHELL\n6 1 1 1 0 -1\n1 1\n0 1000 0 0.25 0 0 0\n0\n0\n0\n0\n0\n1 1 2 3 4 0 0 0 0 0\n", 54},
        {"shell type of a solid, with its modulus",
         "SHELL\n5 1 1 1 0 0 0.5 0\n1 1\n0 1000 0 0.25 0 0 0\n0\n0\n0\n0\n0\n1 1 2 3 4 0 0 0 0 0\n", 54},
        {"bound spring node", "BOUND\n7 1 0\n0\n5 1 0 0 0 1 0 0 0 0 0\n", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobRun in_order = run_deck(head(0) + c.group + "END\n");
        const JobRun renumbered = run_deck(head(1) + c.group + "END\n");
        // Each run is checked against the expected code, not against the other run, so two runs
        // agreeing on a wrong code still fail.
        EXPECT_EQ(in_order.exit_status, c.code) << in_order.report;
        EXPECT_EQ(renumbered.exit_status, c.code) << renumbered.report;
    }
}

}  // namespace
}  // namespace klt
