// Whole jobs through STRES, run from their input files: node displacements, support reactions,
// the option cards and a repeated results phase, checked against hand-computed answers.
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace klt {
namespace {

using test::run_keltrano;
using test::TempDir;
using test::write_file_text;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using Six = std::array<double, 6>;

struct Table {
    std::map<int, Six> rows;  // by node; a blank column reads as 0
    std::optional<Six> total;
};

double parse_field(const std::string& text) {
    std::string t = text;
    for (char& c : t)
        if (c == 'D') c = 'E';
    return t.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(t);
}

// The rows under `heading`: node in 5 columns, six 12-column fields, then an optional "  TOT " line.
Table table_after(const std::string& report, const std::string& heading) {
    Table table;
    const auto at = report.find("\n" + heading + "\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no table \"" << heading << "\"";
        return table;
    }
    std::istringstream in(report.substr(at + heading.size() + 2));
    std::string line;
    std::getline(in, line);  // blank
    std::getline(in, line);  // column heading
    std::getline(in, line);  // blank
    while (std::getline(in, line) && !line.empty() && line[0] != '\f') {  // a blank line or a page end
        line.resize(5 + 6 * 12, ' ');
        Six values{};
        for (std::size_t k = 0; k < 6; ++k) values[k] = parse_field(line.substr(5 + 12 * k, 12));
        table.rows[std::stoi(line.substr(0, 5))] = values;
    }
    if (std::getline(in, line) && line.starts_with("  TOT ")) {
        Six values{};
        std::istringstream fields(line.substr(6));
        for (double& v : values) {
            std::string f;
            fields >> f;
            v = parse_field(f);
        }
        table.total = values;
    }
    return table;
}

// A printed value agrees with the exact one to the digits the report shows.
void expect_values(const Six& got, const Six& want, const std::string& what) {
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(got[k], want[k], 5e-4 * std::abs(want[k]) + 1e-12) << what << ", column " << k + 1;
}

using test::displacement_heading;
using test::element_heading;
using test::reaction_heading;

const std::string reaction_columns =
    " Nodo          FX          FY          FZ          MX          MY          MZ";

test::RunResult run_deck(const TempDir& dir, const std::string& deck, const std::string& start = "") {
    write_file_text(dir / "job.dat", deck);
    return run_keltrano({start + ",job.dat,job"}, dir.path());
}

// Node 1 (0,0) pinned, node 2 (4,3) free, node 3 (8,0) on a roller along X; bars 1-2, 2-3, 1-3
// with EA = 1000 and a weight of 2 per unit length along -Y in element load set A. Load case c
// puts (px, py) on node 2, qx on node 3, and g times the bar weights.
struct PlaneTruss {
    struct Load { double px, py, qx, g = 0; };
    std::vector<Load> loads;
    std::string stres_cards = "0\n";

    std::string deck() const {
        std::string d = "INPUT\nStatically determinate plane truss\n";
        d += "3 -1 " + std::to_string(loads.size()) + " 0 0 0 0 0\n";
        d += "1 1 1 1 0 0 0 0 0 0 0 0\n2 0 0 1 0 0 0 4 3 0 0 0\n3 0 1 1 0 0 0 8 0 0 0 0\n";
        d += "TRUSS\n1 3 1\n1 1000 0 1 -2 0 0\n";
        d += "0 0 0 0 0 0 0 0\n-1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
        d += "1 1 2 1 0 0\n2 2 3 1 0 0\n3 1 3 1 0 0\nSOLVE\n";
        for (std::size_t c = 0; c < loads.size(); ++c) {
            const std::string n = std::to_string(c + 1);
            std::ostringstream card;
            card << "2 " << n << ' ' << loads[c].px << ' ' << loads[c].py << " 0 0 0 0\n";
            card << "3 " << n << ' ' << loads[c].qx << " 0 0 0 0 0\n";
            d += card.str();
        }
        d += "0 0 0 0 0 0 0 0\n";
        for (const Load& l : loads) {
            std::ostringstream card;
            card << l.g << " 0 0 0 0 0 0 0\n";
            d += card.str();
        }
        return d + "STRES\n" + stres_cards + "END\n";
    }

    // Joint equilibrium gives the bar forces; the bar elongations N L / EA then the displacements.
    // Half of each bar's weight goes to each end: 10 g on node 2, 13 g straight into each support.
    struct Answer { Six node2{}, node3{}, reaction1{}, reaction3{}, total{}; };
    static Answer answer(const Load& l) {
        const double ea = 1000;
        const double py = l.py - 10 * l.g;
        const double n12 = (l.px / 0.8 + py / 0.6) / 2, n23 = (py / 0.6 - l.px / 0.8) / 2;
        const double n13 = l.qx - 0.8 * n23;
        const double u3 = n13 * 8 / ea, e12 = n12 * 5 / ea, e23 = n23 * 5 / ea;
        Answer a;
        a.node2 = {(e12 - e23 + 0.8 * u3) / 1.6, (e12 + e23 - 0.8 * u3) / 1.2, 0, 0, 0, 0};
        a.node3 = {u3, 0, 0, 0, 0, 0};
        a.reaction1 = {-(0.8 * n12 + n13), -0.6 * n12 + 13 * l.g, 0, 0, 0, 0};
        a.reaction3 = {0, -0.6 * n23 + 13 * l.g, 0, 0, 0, 0};
        a.total = {-l.px - l.qx, -l.py + 36 * l.g, 0, 0, 0, 0};  // equal and opposite to all loads
        return a;
    }
};

TEST(StresJob, DeterminatePlaneTrussDisplacementsAndReactions) {
    const PlaneTruss truss{.loads = {{6, -10, 0}, {0, 0, 4}, {1, 2, 0, 1}, {0, 0, 0}}};
    TempDir dir;
    const auto run = run_deck(dir, truss.deck());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");

    for (int c = 1; c <= 3; ++c) {
        const PlaneTruss::Load& load = truss.loads[static_cast<std::size_t>(c - 1)];
        const auto want = PlaneTruss::answer(load);
        const std::string label = "case " + std::to_string(c);
        const Table u = table_after(report, displacement_heading(c));
        ASSERT_EQ(u.rows.size(), 3u) << label;
        expect_values(u.rows.at(1), Six{}, label + ", node 1");
        expect_values(u.rows.at(2), want.node2, label + ", node 2");
        expect_values(u.rows.at(3), want.node3, label + ", node 3");
        EXPECT_FALSE(u.total);

        const Table r = table_after(report, reaction_heading(c));
        ASSERT_TRUE(r.rows.contains(1)) << label;
        expect_values(r.rows.at(1), want.reaction1, label + ", reaction at node 1");
        ASSERT_EQ(r.rows.contains(3), want.reaction3[1] != 0) << label;
        if (r.rows.contains(3)) expect_values(r.rows.at(3), want.reaction3, label + ", reaction at node 3");
        EXPECT_FALSE(r.rows.contains(2)) << label;  // a free node carries no reaction
        ASSERT_TRUE(r.total) << label;
        expect_values(*r.total, want.total, label + ", TOT");
    }

    // An unloaded case: zero displacements and no reaction table at all.
    for (const auto& [node, values] : table_after(report, displacement_heading(4)).rows)
        expect_values(values, Six{}, "unloaded case, node " + std::to_string(node));
    EXPECT_THAT(report, Not(HasSubstr(reaction_heading(4))));

    // Case 1 has round reactions: the whole table, blank columns and the totals line as printed.
    EXPECT_THAT(report, HasSubstr("\n" + reaction_heading(1) + "\n\n" + reaction_columns + "\n\n"
                                  "    1 -0.6000D+01  0.2750D+01\n"
                                  "    3              0.7250D+01\n\n"
                                  "  TOT  -0.6000D+01  0.1000D+02  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n"));
    EXPECT_THAT(report, HasSubstr("\n" + displacement_heading(1) + "\n\n"
                                  " Nodo     Spost-X     Spost-Y     Spost-Z    Rotaz-XX    Rotaz-YY    Rotaz-ZZ\n\n"
                                  "    1  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n"));
}

// Node 2 (0,0) is the master: free in X, Y and rotation ZZ. Node 5 (0,1) follows it through the
// rigid offset r = (0,1,0) in X, Y and ZZ. Bars of stiffness k = EA/L = 500 run along X from
// fixed node 1 to node 2, along Y from fixed node 3 to node 2, and along X from fixed node 4 to
// node 5. Loads on node 2: P along X, Q along Y, moment T about Z.
TEST(StresJob, SlaveNodeFollowsItsMasterThroughTheRigidOffset) {
    const std::string deck = R"(INPUT
Rigid offset between two nodes
5 1 2 0 0 0 0 0
1 1 1 1 1 1 1 -2 0 0 0 0
2 0 0 1 1 1 0 0 0 0 0 0
3 1 1 1 1 1 1 0 -2 0 0 0
4 1 1 1 1 1 1 -2 1 0 0 0
5 2 2 1 1 1 2 0 1 0 0 0
TRUSS
1 3 1
1 1000 0 1 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 1 0 0
2 3 2 1 0 0
3 4 5 1 0 0
SOLVE
2 1 3 -4 0 0 0 1
2 2 -1 2 0 0 0 -2
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
STRES
0
END
)";
    TempDir dir;
    const auto run = run_deck(dir, deck);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");

    // Bar 4-5 stretches by u - theta (slave X = u + theta x r). Equilibrium of X, Y and of
    // moments about node 2: P = k u + k (u - theta), Q = k v, T = -k (u - theta).
    struct Load { double p, q, t; };
    const Load loads[] = {{3, -4, 1}, {-1, 2, -2}};
    const double k = 500;
    for (int c = 1; c <= 2; ++c) {
        const auto [p, q, t] = loads[c - 1];
        const std::string label = "case " + std::to_string(c);
        const double u = (p + t) / k, v = q / k, theta = (p + 2 * t) / k;
        const Six master{u, v, 0, 0, 0, theta};
        const std::array<double, 3> lever{0, 1, 0};  // from the master to the slave
        const Six slave{master[0] + master[4] * lever[2] - master[5] * lever[1],
                        master[1] - master[3] * lever[2] + master[5] * lever[0], 0, 0, 0, master[5]};

        const Table d = table_after(report, displacement_heading(c));
        ASSERT_EQ(d.rows.size(), 5u) << label;
        expect_values(d.rows.at(2), master, label + ", master node 2");
        expect_values(d.rows.at(5), slave, label + ", slave node 5");
        EXPECT_NEAR(d.rows.at(5)[0], -t / k, 1e-9) << label;
        for (int n : {1, 3, 4}) expect_values(d.rows.at(n), Six{}, label + ", fixed node " + std::to_string(n));

        const Table r = table_after(report, reaction_heading(c));
        ASSERT_EQ(r.rows.size(), 3u) << label;
        expect_values(r.rows.at(1), {-k * u, 0, 0, 0, 0, 0}, label + ", reaction at node 1");
        expect_values(r.rows.at(3), {0, -k * v, 0, 0, 0, 0}, label + ", reaction at node 3");
        expect_values(r.rows.at(4), {-k * slave[0], 0, 0, 0, 0, 0}, label + ", reaction at node 4");
        ASSERT_TRUE(r.total) << label;
        expect_values(*r.total, {-p, -q, 0, 0, 0, 0}, label + ", TOT");  // the moment is carried by a couple
    }
}

// Node 2 hangs on a bar along X (EA/L = 1000) and a BOUND spring along Y (k = 500); loads (3, -4).
// With the reaction switch the spring is a support: its reaction -k v = +4 balances the load.
TEST(StresJob, SpringWithTheReactionSwitchIsReportedAsASupport) {
    struct Case { int reaction_switch; bool spring_row; };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        const std::string deck = R"(INPUT
Spring support
2 -2 1 0 0 0 0 0
1 1 1 1 0 0 0 0 0 0 0 0
2 0 0 1 0 0 0 1 0 0 0 0
TRUSS
1 1 1
1 1000 0 1 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 1 0 0
BOUND
7 1 )" + std::to_string(c.reaction_switch) + R"(
0 0 0 0 0 0 0 0
2 -2 0 0 0 1 0 0 0 0 500
SOLVE
2 1 3 -4 0 0 0 0
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
0
END
)";
        TempDir dir;
        const auto run = run_deck(dir, deck);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string report = *run.report("job.OUT");
        const std::string label = "switch " + std::to_string(c.reaction_switch);

        const double v = -4.0 / 500;
        expect_values(table_after(report, displacement_heading(1)).rows.at(2), {3.0 / 1000, v, 0, 0, 0, 0}, label);
        const Table r = table_after(report, reaction_heading(1));
        expect_values(r.rows.at(1), {-3, 0, 0, 0, 0, 0}, label + ", node 1");
        EXPECT_EQ(r.rows.contains(2), c.spring_row) << label;
        ASSERT_TRUE(r.total);
        if (c.spring_row) {
            expect_values(r.rows.at(2), {0, -500 * v, 0, 0, 0, 0}, label + ", spring");
            EXPECT_THAT(report, HasSubstr("\n    2              0.4000D+01\n\n"
                                          "  TOT  -0.3000D+01  0.4000D+01  0.0000D+00"));
        } else {
            expect_values(*r.total, {-3, 0, 0, 0, 0, 0}, label + ", TOT");
        }
    }
}

// Two bars of EA = 1000 from the pins 1 (0, 0) and 3 (6, 0) to the apex 2 (3, 4), 10 down on the
// apex: each bar carries P / (2 sin t) = 6.25 in compression, the apex sinks
// P L / (2 EA sin^2 t) = 0.0390625 and the pins push back with (3.75, 5) and (-3.75, 5). The
// moments on the apex load no freedom of the model (trusses have no rotations, held or not), so no
// support takes them; a force on the apex's held Z is the support's.
TEST(StresJob, LoadsOnFreedomsNoElementHasReachNoSupport) {
    struct Case {
        const char* name;
        std::string groups, apex_codes, pin_codes, apex_load;
        double fz;  // on the apex
    };
    const Case cases[] = {
        {"three freedoms a node", "-1", "0 0 1 0 0 0", "1 1 1 0 0 0", "0 -10 0 0 0 7", 0},
        {"six freedoms, rotations held", "1", "0 0 1 1 1 1", "1 1 1 1 1 1", "0 -10 0 2 -3 7", 0},
        {"a force on the held Z", "-1", "0 0 1 0 0 0", "1 1 1 0 0 0", "0 -10 2 0 0 7", 2},
    };
    for (const Case& c : cases) {
        const std::string deck = "INPUT\nTWO-BAR TRUSS, A MOMENT ON THE APEX\n3 " + c.groups + " 1 0 0 0 0 0\n" +
                                 "1 " + c.pin_codes + " 0 0 0 0 0\n2 " + c.apex_codes + " 3 4 0 0 0\n3 " +
                                 c.pin_codes + " 6 0 0 0 0\n" +
                                 "TRUSS\n1 2 1\n1 1000 0 1 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
                                 "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n1 1 2 1 0 0\n2 3 2 1 0 0\n"
                                 "SOLVE\n2 1 " + c.apex_load + "\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
        TempDir dir;
        const auto run = run_deck(dir, deck);
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const std::string report = *run.report("job.OUT");

        const double p = 10, sin_t = 0.8, cos_t = 0.6, n = p / (2 * sin_t);
        expect_values(table_after(report, displacement_heading(1)).rows.at(2),
                      {0, -p * 5 / (2 * 1000 * sin_t * sin_t), 0, 0, 0, 0}, c.name);
        const Table r = table_after(report, reaction_heading(1));
        ASSERT_EQ(r.rows.size(), c.fz != 0 ? 3u : 2u) << c.name;
        expect_values(r.rows.at(1), {n * cos_t, n * sin_t, 0, 0, 0, 0}, std::string(c.name) + ", node 1");
        expect_values(r.rows.at(3), {-n * cos_t, n * sin_t, 0, 0, 0, 0}, std::string(c.name) + ", node 3");
        if (c.fz != 0) expect_values(r.rows.at(2), {0, 0, -c.fz, 0, 0, 0}, std::string(c.name) + ", node 2");
        ASSERT_TRUE(r.total) << c.name;
        expect_values(*r.total, {0, p, -c.fz, 0, 0, 0}, std::string(c.name) + ", TOT");
    }
}

TEST(StresJob, OptionCardsChooseTablesAndCases) {
    struct Case {
        const char* name;
        std::string cards;
        std::string displacements, elements, reactions;  // the load cases reported by each kind
        bool summary;
    };
    std::string twenty_one;
    for (int i = 0; i < 21; ++i) twenty_one += "11 2\n";
    const Case cases[] = {
        {"zero card", "0\n", "123", "123", "123", true},
        {"blank line", "\n", "123", "123", "123", true},
        {"out of order", "7 3 1\n0\n", "", "3", "", false},
        {"two cases in order", "1 1 3\n11 3\n0\n", "13", "", "3", false},
        {"second card replaces", "1 1 2\n1 3\n11 2\n0\n", "3", "", "2", false},
        {"21 cards, no end card", twenty_one, "", "", "2", false},
    };
    const PlaneTruss base{.loads = {{6, -10, 0}, {0, 0, 4}, {1, 1, 1}}};
    for (const Case& c : cases) {
        PlaneTruss truss = base;
        truss.stres_cards = c.cards;
        TempDir dir;
        const auto run = run_deck(dir, truss.deck());
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const std::string report = *run.report("job.OUT");
        std::string displacements, elements, reactions;
        for (int k = 1; k <= 3; ++k) {
            const char n = static_cast<char>('0' + k);
            if (report.find("\n" + displacement_heading(k) + "\n") != std::string::npos) displacements += n;
            if (report.find("\n" + element_heading(k) + "\n") != std::string::npos) elements += n;
            if (report.find("\n" + reaction_heading(k) + "\n") != std::string::npos) reactions += n;
        }
        EXPECT_EQ(displacements, c.displacements) << c.name;
        EXPECT_EQ(elements, c.elements) << c.name;
        EXPECT_EQ(reactions, c.reactions) << c.name;
        EXPECT_EQ(report.find("RIEPILOGO SFORZI") != std::string::npos, c.summary) << c.name;
        EXPECT_THAT(report, HasSubstr("Esecuzione Terminata Regolarmente")) << c.name;
    }
}

TEST(StresJob, BadOptionCardsStopTheJob) {
    struct Case { const char* name; std::string cards; int code; bool end_line = true; };
    const Case cases[] = {
        {"option 14", "14\n0\n", 51},
        {"negative option", "-1\n0\n", 51},
        {"END read as an option card", "", 6},
        {"end of the input", "1 1\n", 6, false},
    };
    for (const Case& c : cases) {
        PlaneTruss truss{.loads = {{6, -10, 0}}};
        truss.stres_cards = c.cards;
        std::string deck = truss.deck();
        if (!c.end_line) deck.erase(deck.size() - 4);  // the input ends inside the option cards
        TempDir dir;
        const auto run = run_deck(dir, deck);
        EXPECT_EQ(run.status, c.code) << c.name;
        const std::string code = c.code < 10 ? "   " + std::to_string(c.code) : "  " + std::to_string(c.code);
        EXPECT_THAT(*run.report("job.OUT"),
                    HasSubstr("\nMessaggio di Errore del Solutore - Codice di Errore =" + code + " - Esecuzione Terminata\n"))
            << c.name;
        EXPECT_THAT(*run.report("job.OUT"), Not(HasSubstr(displacement_heading(1)))) << c.name;
    }
}

TEST(StresJob, StartKeywordStresRepeatsTheResultsPhase) {
    const PlaneTruss truss{.loads = {{6, -10, 0}, {0, 0, 4}}};
    TempDir dir;
    const auto first = run_deck(dir, truss.deck());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string first_report = *first.report("job.OUT");

    const auto again = run_deck(dir, truss.deck(), "stres");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string repeated = *again.report("job.OUT");
    // The repeat starts on the page where the results began and prints the same pages.
    const std::string first_heading = repeated.substr(0, repeated.find('\n') + 1);
    ASSERT_THAT(first_heading, HasSubstr("Pag."));
    const auto stres_part = first_report.find("\n" + first_heading);
    ASSERT_NE(stres_part, std::string::npos) << first_heading;
    EXPECT_EQ(first_report.substr(stres_part + 1), repeated);
    EXPECT_THAT(repeated, HasSubstr(reaction_heading(2)));
}

TEST(StresJob, RepeatWithoutTheJobControlFileIsAFatalFileError) {
    const PlaneTruss truss{.loads = {{6, -10, 0}}};
    TempDir dir;
    ASSERT_EQ(run_deck(dir, truss.deck()).status, 0);

    std::filesystem::rename(dir / "job.008", dir / "kept.008");
    const auto missing = run_deck(dir, truss.deck(), "stres");
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.err, HasSubstr("job.008"));
    EXPECT_FALSE(missing.has_file("job.008"));  // never created by a results run
    EXPECT_THAT(missing.report("job.OUT").value_or(""), Not(HasSubstr("Esecuzione Terminata Regolarmente")));

    // A job control file cut inside its last record fails the same way.
    const auto size = std::filesystem::file_size(dir / "kept.008");
    std::filesystem::copy_file(dir / "kept.008", dir / "job.008");
    std::filesystem::resize_file(dir / "job.008", size - 10);
    const auto short_file = run_deck(dir, truss.deck(), "stres");
    EXPECT_NE(short_file.status, 0);
    EXPECT_THAT(short_file.err, HasSubstr("job.008"));
    EXPECT_THAT(short_file.report("job.OUT").value_or(""), Not(HasSubstr("Esecuzione Terminata Regolarmente")));
}

}  // namespace
}  // namespace klt
