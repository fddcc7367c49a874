// Whole response spectrum jobs: INPUT, TRUSS, SOLVE, EIGEN with its spectrum card, and STRES.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "platform/record_file.hpp"
#include "solver/spectrum.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Stiffness and mass checks multiply by this value, while unit_card writes the same 9.81 as text
// in the card. The two must change together.
constexpr double g = 9.81;

// Springs in a row along X from fixed node 1: spring i joins nodes i and i + 1 (stiffness k as
// E = k, A = 1, length 1); node i + 1 carries mass m along X. The spectrum card follows EIGEN.
std::string chain_deck(int springs, double k, double m, const std::string& spectrum_card,
                       const std::string& stres_cards = "0\n") {
    // Node 1 is the support, so a chain of n springs has n + 1 nodes and n moving masses: two
    // springs give nodes 1 to 3 with masses at 2 and 3.
    const int nodes = springs + 1;
    // The 3 after the two zeros is the analysis code. Later tests change it by searching for the
    // text " 3 0 0 0\n", so this card must stay the first place in the deck where that text
    // occurs.
    std::string deck = "INPUT\nSpring chain\n" + std::to_string(nodes) + " -1 0 0 3 0 0 0\n";
    deck += "1 1 1 1 1 1 1 0 0 0 0 0\n";
    // Node n sits at X = n - 1, which gives the unit spring length. The flags 0 1 1 1 1 1 leave X
    // as its one free displacement, so the chain has one mode per mass.
    for (int n = 2; n <= nodes; ++n) deck += std::to_string(n) + " 0 1 1 1 1 1 " + std::to_string(n - 1) + " 0 0 0 0\n";
    // std::to_string writes a double with six decimals, so 100 becomes 100.000000 and a stiffness
    // or mass below about 5e-7 would reach the deck as zero.
    deck += "TRUSS\n1 " + std::to_string(springs) + " 1\n1 " + std::to_string(k) + " 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) deck += "0 0 0 0 0 0 0 0\n";
    for (int e = 1; e <= springs; ++e)
        deck += std::to_string(e) + " " + std::to_string(e) + " " + std::to_string(e + 1) + " 1 0 0\n";
    deck += "SOLVE\n";
    for (int n = 2; n <= nodes; ++n) deck += std::to_string(n) + " 0 " + std::to_string(m) + " 0 0 0 0 0\n";
    deck += "0 0 0 0 0 0 0 0\n";
    // EIGEN asks for as many modes as there are springs, which is the full set. The checks that
    // add up all modes to a total mass or a static deflection depend on this.
    return deck + "EIGEN\n" + std::to_string(springs) + " 1 0 0 0 0\n" + spectrum_card + "STRES\n" + stres_cards +
           "END\n";
}

// Unit acceleration spectrum scaled by g along X, with the rule and 5% damping.
std::string unit_card(int rule, const std::string& direction = "1 0 0") {
    // The leading 2 selects an acceleration spectrum and -1 the unit one, so no table follows the
    // card. A direction of "0 0 0" asks for X, Y and Z together instead of one excitation vector.
    return "2 -1 " + direction + " 9.81 " + std::to_string(rule) + " 0 0 0.05 0 0\n";
}

// Runs one deck in its own temporary folder and keeps the results. The folder belongs to the
// object, so a test can read the job's files, or restart the job on them, as long as the Job
// lives.
struct Job {
    TempDir dir;
    test::RunResult run;
    std::string report;

    explicit Job(const std::string& deck, std::vector<std::string> switches = {}) {
        test::write_file_text(dir / "job.dat", deck);
        // The empty text before the first comma runs the whole deck. Restart tests put a phase
        // name there, as in "EIGEN,job.dat,job".
        std::vector<std::string> args{",job.dat,job"};
        args.insert(args.end(), switches.begin(), switches.end());
        run = test::run_keltrano(args, dir.path());
        // A run that leaves no report gives an empty string, so later text checks fail normally
        // instead of reading an empty optional.
        report = run.report("job.OUT").value_or("");
    }

    // Opens the file again on each call, so after a restart in the same folder it returns the new
    // block and not the one of the first run.
    ModalDataBlock modal_block(int blocks = 1) const {
        RecordFile f = RecordFile::open_sequential(dir / "job.009", 9, FileStatus::old_file);
        // With the default of one block this passes over three records and reads the fourth.
        f.skip_records(blocks + 2);
        std::array<std::byte, modal_data_block_bytes> bytes{};
        f.read_bytes(bytes);
        return decode_modal_data_block(bytes);
    }
};

// Report numbers carry a D exponent, as in 1.9620D+01. std::stod would stop at the D and return
// 1.962, so the letter is changed first, on a copy because the argument is taken by value. A field
// of stars makes stod throw.
double report_number(std::string field) {
    for (char& c : field)
        if (c == 'D') c = 'E';
    return std::stod(field);
}

// Column `column` (1-based, 12 wide after the 5-column node) of a node's row in the table whose
// heading line starts at the `occurrence`-th match of `heading`.
std::optional<double> table_value(const std::string& report, const std::string& heading, int node, int column,
                                  int occurrence = 1) {
    // The heading may be just the start of a line: "COMBIN." finds the combined table whatever
    // rule name follows it. Give the rule name too when the table must belong to one rule.
    std::size_t at = 0;
    for (int i = 0; i < occurrence; ++i) {
        // Later searches start one character past the previous match, otherwise the same heading
        // would be found again.
        at = report.find(heading, i ? at + 1 : 0);
        if (at == std::string::npos) return std::nullopt;
    }
    std::istringstream lines(report.substr(at));
    std::string line;
    std::getline(lines, line);
    // Five characters and the terminator, the width of the node column. Node 2 becomes four blanks
    // and a 2, so it cannot match the row of node 12.
    char node_field[6];
    std::snprintf(node_field, sizeof node_field, "%5d", node);
    while (std::getline(lines, line)) {
        // A page header or a totals row ends the table. Without this stop, a node absent here
        // would be picked up from a later table.
        if (line.rfind("Keltrano Rel.", 0) == 0 || line.rfind("TOT", 0) == 0 || line.rfind("  TOT", 0) == 0) break;
        // A line too short to hold the wanted column is passed over. Column 2 needs at least 5 +
        // 24 = 29 characters, and its field starts at offset 17.
        if (line.size() >= 5 + 12 * static_cast<std::size_t>(column) && line.compare(0, 5, node_field) == 0) {
            const std::string field = line.substr(5 + 12 * static_cast<std::size_t>(column - 1), 12);
            // A blank field counts as zero, which keeps it apart from a missing table or row, for
            // which the result is empty.
            if (field.find_first_not_of(' ') == std::string::npos) return 0.0;
            return report_number(field);
        }
    }
    return std::nullopt;
}

// With a single mode there is nothing to combine, so each rule must return the modal value itself:
// 9.81 * 2 / 100 = 0.1962.
TEST(SpectrumJob, OscillatorGivesGTimesMOverKForEveryRule) {
    const double k = 100, m = 2;
    // A negative rule selects the double sum and its size is the duration in seconds, so -10 means
    // 10 s.
    for (int rule : {0, 1, 2, 3, -10}) {
        Job job(chain_deck(1, k, m, unit_card(rule)));
        ASSERT_EQ(job.run.status, 0) << rule << job.run.err;
        const auto d = table_value(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN.", 2, 1);
        ASSERT_TRUE(d) << rule;
        // The table prints few digits, hence the wide tolerance. The binary block holds full
        // doubles and is compared to 1e-12 below.
        EXPECT_NEAR(*d, g * m / k, 1e-4) << rule;
        const ModalDataBlock b = job.modal_block();
        EXPECT_EQ(b.rule, rule);
        EXPECT_EQ(b.significant_count, 1);
        // Index 3 is the resultant along the card's direction, after X, Y and Z at 0 to 2. For an
        // excitation along X it repeats the X value.
        EXPECT_NEAR(b.spectral_displacement[3][0], g * m / k, 1e-12);
        // The participation factor is 1 because the shape has amplitude 1 at the single mass: m *
        // 1 / (m * 1 * 1).
        EXPECT_NEAR(b.participation[0][0], 1.0, 1e-12);
    }
    Job dblsum(chain_deck(1, k, m, unit_card(-10)));
    EXPECT_THAT(dblsum.report, HasSubstr("COMPOSIZIONE DEI MODI: **Double Sum**, con durata  10 sec\n"));
    EXPECT_THAT(dblsum.report, HasSubstr("SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN. DBLSUM  T= 10 SEC\n"));
    EXPECT_THAT(dblsum.report, HasSubstr("REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - COMBIN. DBLSUM - T= 10 SEC\n"));
    // The longest duration a card can hold: its negation passes 32 bits, and every field that
    // prints it fills with stars.
    Job longest(chain_deck(1, k, m, unit_card(std::numeric_limits<int>::min())));
    ASSERT_EQ(longest.run.status, 0) << longest.run.err;
    EXPECT_THAT(longest.report, HasSubstr("COMPOSIZIONE DEI MODI: **Double Sum**, con durata**** sec\n"));
    EXPECT_THAT(longest.report, HasSubstr("COMBIN. DBLSUM  T=*** SEC\n"));
    EXPECT_THAT(longest.report, HasSubstr("OUTPUT SFORZI - COMBIN. DBLSUM -  T=*** SEC"));
}

// Pins the printed layout character by character, blanks included. The figures follow from k = 100
// and m = 2: omega squared is 50, so the frequency is 1.125 Hz, the displacement 9.81 / 50 =
// 0.1962 and the force 2 * 9.81 = 19.62.
TEST(SpectrumJob, OscillatorReportTables) {
    Job job(chain_deck(1, 100, 2, unit_card(0)));
    ASSERT_EQ(job.run.status, 0) << job.run.err;
    EXPECT_THAT(job.report, HasSubstr("ANALISI SPETTRO DI RISPOSTA\n\n\nMODI SIGNIFICATIVI    (Y=Incluso; N=Non Incluso)\n"
                                      "Limite Frequenze: Nessuno - Meff/Mtot >= 0.0000\n\n\n"
                                      "TIPO SPETTRO: Accelerazione - Unitario\n\n\n"));
    EXPECT_THAT(job.report, HasSubstr("COEFF. DI SMORZAMENTO: CsiC =0.0500    Beta =  0.0000D+00    Alfa =  0.0000D+00\n"));
    EXPECT_THAT(job.report, HasSubstr("Modo                                 Masse Efficaci\n"
                                      "                Freq        Dir-X        Dir-Y        Dir-Z        Dir-D\n\n"
                                      " 1 Y      0.1125D+01   0.2000D+01   0.0000D+00   0.0000D+00   0.2000D+01\n\n"
                                      "Masse Applicate Mtot   0.2000D+01   0.0000D+00   0.0000D+00   0.2000D+01\n"
                                      "Tot Masse Effic/Mtot   0.1000D+01   0.0000D+00   0.0000D+00   0.1000D+01\n"
                                      "Tot M EffSignif/Mtot   0.1000D+01   0.0000D+00   0.0000D+00   0.1000D+01\n"));
    EXPECT_THAT(job.report, HasSubstr(" 1 Y      0.1125D+01   0.050   0.1962D+00   0.1962D+00   0.1962D+00   0.1962D+00\n"));
    EXPECT_THAT(job.report, HasSubstr("FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - MODO  1\n"
                                      "(FREQ.=    1.13 HZ) - DIR. (1.000,0.000,0.000)\n\n"
                                      " Nodo          FX          FY          FZ\n\n"
                                      "    2  1.9620D+01  0.0000D+00  0.0000D+00\n\n"
                                      "TOT.   1.9620D+01  0.0000D+00  0.0000D+00\n"));
}

// Two modes are enough to check the modal sums, since together they are the complete set and must
// reproduce the total mass and the static solution.
TEST(SpectrumJob, TwoMassChainAlongX) {
    const double k = 100, m = 1;
    Job job(chain_deck(2, k, m, unit_card(0)));
    ASSERT_EQ(job.run.status, 0) << job.run.err;
    const ModalDataBlock b = job.modal_block();
    EXPECT_EQ(b.direction_count, 1);
    EXPECT_EQ(b.significant_count, 2);
    EXPECT_NEAR(b.total_mass[0], 2 * m, 1e-12);
    // The effective masses of a complete set of modes add up to the applied mass, so the ratio is
    // 1 along X and along the excitation.
    EXPECT_NEAR(b.mass_ratio_sum[0], 1.0, 1e-9);
    EXPECT_NEAR(b.mass_ratio_sum[3], 1.0, 1e-9);
    for (int mode = 0; mode < 2; ++mode) {
        EXPECT_NEAR(b.participation[3][mode], b.participation[0][mode], 1e-12);
        // For a unit acceleration spectrum the displacement is g / omega squared, so mu is the
        // inverse of omega squared.
        EXPECT_NEAR(b.spectral_displacement[0][mode], g * b.mu[mode], 1e-12);
        EXPECT_EQ(b.flags[mode], 'Y');
    }
    // Mode 1 of the chain: shape (1/phi, 1) with phi the golden ratio, so Gamma = 1.1708204.
    EXPECT_NEAR(b.participation[0][0], 1.1708204, 1e-6);

    // All modes together give the static deflection under the weights g m.
    const double statics[] = {2 * g * m / k, 3 * g * m / k};
    for (int node : {2, 3}) {
        double sum = 0;
        for (int mode = 1; mode <= 2; ++mode) {
            // The mode number is printed two wide, so the two blanks before it fit modes 1 to 9
            // only.
            const auto v = table_value(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - MODO  " +
                                                       std::to_string(mode), node, 1);
            ASSERT_TRUE(v);
            // The modal values are added with their signs. Mode 2 moves the two masses in opposite
            // directions, and a sum of absolute values would miss the static result.
            sum += *v;
        }
        EXPECT_NEAR(sum, statics[node - 2], 2e-4) << node;
    }

    // Per mode, the support reaction is minus the sum of the equivalent nodal forces.
    for (int mode = 1; mode <= 2; ++mode) {
        const std::string m_text = std::to_string(mode);
        const auto reaction = table_value(job.report, "REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - MODO N.  " + m_text, 1, 1);
        const auto f2 = table_value(job.report, "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - MODO  " + m_text, 2, 1);
        const auto f3 = table_value(job.report, "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - MODO  " + m_text, 3, 1);
        ASSERT_TRUE(reaction && f2 && f3) << mode;
        // The tolerance is relative because the table rounds to a fixed number of significant
        // digits, and mode 2 has a much smaller reaction than mode 1.
        EXPECT_NEAR(*reaction, -(*f2 + *f3), 1e-3 * std::abs(*reaction)) << mode;
    }
}

// One mass on a spring along X and a diagonal spring in the XY plane: both modes move in X and
// Y, so three directions combine each direction's modal sum by the square root of the squares.
TEST(SpectrumJob, ThreeDirectionsCombineBySrss) {
    // Node 2 at (1, 0) is held by a spring to (0, 0) and one to (0, 1). The second spring is
    // inclined and gives a stiffness term between X and Y, which is what makes both modes move in
    // both directions.
    std::string deck = "INPUT\nDiagonal\n3 -1 0 0 3 0 0 0\n"
                       "1 1 1 1 1 1 1 0 0 0 0 0\n"
                       "2 0 0 1 1 1 1 1 0 0 0 0\n"
                       "3 1 1 1 1 1 1 0 1 0 0 0\n"
                       "TRUSS\n1 2 1\n1 100 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) deck += "0 0 0 0 0 0 0 0\n";
    // Node 2 has unit mass in X and in Y and is fixed in Z, so two modes are the full set.
    deck += "1 1 2 1 0 0\n2 3 2 1 0 0\nSOLVE\n2 0 1 1 0 0 0 0\n0 0 0 0 0 0 0 0\n"
            "EIGEN\n2 1 0 0 0 0\n" + unit_card(0, "0 0 0") + "STRES\n0\nEND\n";
    Job job(deck);
    ASSERT_EQ(job.run.status, 0) << job.run.err << job.report;
    const ModalDataBlock b = job.modal_block();
    ASSERT_EQ(b.direction_count, 3);
    // Without a single excitation vector there is no resultant direction, and its slot stays zero.
    EXPECT_EQ(b.modal_coefficient[3][0], 0.0);
    EXPECT_EQ(b.mass_ratio_sum[3], 0.0);
    EXPECT_THAT(job.report, HasSubstr("Contemporanea lungo  X,Y,Z"));

    for (int column : {1, 2}) {
        double squares = 0;
        // Z is left out because node 2 neither moves nor has mass along it, so that direction adds
        // nothing to the sum.
        for (int d = 0; d < 2; ++d) {
            double modal = 0;
            for (int mode = 1; mode <= 2; ++mode) {
                const auto phi = table_value(job.report, "TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  " +
                                                             std::to_string(mode), 2, column);
                ASSERT_TRUE(phi);
                // A mode's displacement is its printed shape times the coefficient for the
                // direction. Squares are summed over the modes first, then over the directions.
                modal += std::pow(*phi * b.modal_coefficient[d][mode - 1], 2);
            }
            squares += modal;
        }
        const auto combined = table_value(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN.", 2, column);
        ASSERT_TRUE(combined);
        EXPECT_NEAR(*combined, std::sqrt(squares), 1e-4 * std::sqrt(squares) + 1e-9) << column;
    }

    // Equivalent nodal forces (unit mass at node 2): per mode m phi / mu, normalised; combined over
    // the modes in each direction, then over the directions.
    EXPECT_THAT(job.report, HasSubstr(" HZ)  ** VALORI NORMALIZZATI **\n\n Nodo          FX          FY          FZ\n"));
    for (int column : {1, 2}) {
        double squares = 0;
        for (int d = 0; d < 2; ++d)
            for (int mode = 1; mode <= 2; ++mode) {
                const std::string m_text = std::to_string(mode);
                const auto phi = table_value(job.report, "TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  " + m_text, 2, column);
                const auto force = table_value(job.report, "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - MODO  " + m_text,
                                               2, column);
                ASSERT_TRUE(phi && force);
                // The inertia force of a mode is mass times omega squared times shape. With unit
                // mass this is phi / mu, before any spectral coefficient is applied.
                EXPECT_NEAR(*force, *phi / b.mu[mode - 1], 1e-4 * std::abs(*force) + 1e-9) << mode;
                // Squaring a square root gives back the sum under it, so SRSS over modes and then
                // over directions equals one sum of squares over both loops.
                squares += std::pow(*force * b.modal_coefficient[d][mode - 1], 2);
            }
        const auto combined = table_value(job.report, "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - COMBIN. SRSS", 2, column);
        ASSERT_TRUE(combined);
        EXPECT_NEAR(*combined, std::sqrt(squares), 1e-4 * std::sqrt(squares)) << column;
    }
}

// A restart at EIGEN with -1 on its first card reuses the stored modes and applies a new spectrum
// card. The stored shapes must come through byte for byte, and just the last block of job.009 may
// differ.
TEST(SpectrumJob, RestartReplacesOnlyTheModalDataBlock) {
    Job job(chain_deck(2, 100, 1, unit_card(0)));
    ASSERT_EQ(job.run.status, 0) << job.run.err;
    // Both files are read before the restart, because it works in the same folder and rewrites
    // job.009.
    const auto before = test::read_file_bytes(job.dir / "job.009");
    const auto shapes = test::read_file_bytes(job.dir / "job.003");

    test::write_file_text(job.dir / "job.dat", "INPUT\nnot read\nEIGEN\n-1 0 0 0 0 0\n" + unit_card(1) + "END\n");
    const auto rerun = test::run_keltrano({"EIGEN,job.dat,job"}, job.dir.path());
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    const auto after = test::read_file_bytes(job.dir / "job.009");
    // Stops the test if the length changed, so the comparison below cannot run past the end of the
    // second buffer.
    ASSERT_EQ(after.size(), before.size());
    // The block is the last record. Counting back its size and the 4 bytes that close the record
    // gives the offset where its data starts.
    const std::size_t block_at = before.size() - modal_data_block_bytes - 4;
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(block_at), after.begin()));
    EXPECT_EQ(test::read_file_bytes(job.dir / "job.003"), shapes);
    const ModalDataBlock b = job.modal_block();
    EXPECT_EQ(b.rule, 1);
    EXPECT_NEAR(b.spectral_displacement[0][0], g * b.mu[0], 1e-12);
    EXPECT_THAT(*rerun.report("job.OUT"), HasSubstr("COMPOSIZIONE DEI MODI: **CQC**\n"));
}

// Displacement spectra on the oscillator (T = 0.888577 s): a log-log table and the analytic form.
TEST(SpectrumJob, TabularAndAnalyticSpectra) {
    // Omega squared is 100 / 2 = 50, and the period is 2 pi over its root. It lies between the
    // points at 0.5 and 2.0 s of the table, and between TC and TD of the analytic form.
    const double period = 2 * 3.14159265358979 / std::sqrt(50.0);
    Job table(chain_deck(1, 100, 2, "0 3 1 0 0 1 0 0 0 0.05 0 0\n0.1 1 0.5 2 2.0 8\n"));
    ASSERT_EQ(table.run.status, 0) << table.run.err;
    // From 0.5 to 2.0 s both period and value grow four times, so the log-log slope is 1 and the
    // value is 2 * T / 0.5 = 4 T, about 3.554.
    EXPECT_NEAR(table.modal_block().spectral_displacement[0][0], 4 * period, 1e-7);
    // The points run down the left column and then the right, so point 3 is printed beside point
    // 1.
    EXPECT_THAT(table.report, HasSubstr("TABELLA SPETTRO (SD)\n\n"
                                        "Punto       Periodo      Valore        Punto       Periodo      Valore\n"
                                        "    1    0.1000D+00  0.1000D+01            3    0.2000D+01  0.8000D+01\n"
                                        "    2    0.5000D+00  0.2000D+01\n"));

    // The second card holds TB, TC, TD, S, Q and the minimum. Between TC and TD the value is S * Q
    // * TC / T = 2.5 * 0.5 / 0.8886, about 1.407.
    Job analytic(chain_deck(1, 100, 2, "0 0 1 0 0 1 0 0 0 0.05 0 0\n0.15 0.5 2 1 2.5 0\n"));
    ASSERT_EQ(analytic.run.status, 0) << analytic.run.err;
    EXPECT_NEAR(analytic.modal_block().spectral_displacement[0][0], 2.5 * 0.5 / period, 1e-7);
    EXPECT_THAT(analytic.report, HasSubstr("TIPO SPETTRO: Spostamento - Analitico\n"));
    EXPECT_THAT(analytic.report, HasSubstr("          TB          TC          TD          S*          Q*        Smin\n"
                                           "  0.1500D+00  0.5000D+00  0.2000D+01  0.1000D+01  0.2500D+01  0.0000D+00\n"));
}

// A modes-only job stores no element stress records; a spectrum restart of it still gives the
// node results and reactions, and says that the element results are left out.
TEST(SpectrumJob, RestartOfAModesOnlyJobSkipsTheElementPasses) {
    // The spectrum card is left empty because analysis code 1 computes modes only and reads none.
    std::string deck = chain_deck(2, 100, 1, "");
    deck.replace(deck.find(" 3 0 0 0\n"), 9, " 1 0 0 0\n");  // analysis code 1
    deck = deck.substr(0, deck.find("STRES")) + "END\n";
    Job job(deck);
    ASSERT_EQ(job.run.status, 0) << job.run.err;
    // Confirms the starting condition: the element stress file exists but is empty. If it held
    // records, the warning checked below would have no cause.
    ASSERT_EQ(std::filesystem::file_size(job.dir / "job.001"), 0u);

    test::write_file_text(job.dir / "job.dat", "INPUT\nnot read\nEIGEN\n-1 0 0 0 0 0\n" + unit_card(0) + "STRES\n0\nEND\n");
    const auto rerun = test::run_keltrano({"EIGEN,job.dat,job"}, job.dir.path());
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    const std::string report = *rerun.report("job.OUT");
    EXPECT_THAT(report, HasSubstr("ATTENZIONE! Nessun Record di Sforzo degli Elementi - Risultati Elementi Omessi\n"));
    EXPECT_THAT(report, HasSubstr("REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - COMBIN. SRSS\n"));
}

// Six identical machines have one frequency: CQC correlates their modes fully and gives the exact
// base shear, the sum 6 m g, whichever way the modes split the six; SRSS gives less.
TEST(SpectrumJob, EqualFrequenciesAddUpUnderCqc) {
    const std::string example = test::read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / "six_machines_spectrum.dat");
    const std::string srss_card = "2 -1 1 0 0 9.81 0 0 0 0.05 0 0\n";
    // Guards the replacement below: if the example's card were edited, find would return npos and
    // replace would throw.
    ASSERT_NE(example.find(srss_card), std::string::npos);
    // Runs the example with one rule and returns the X total of the combined nodal forces. The new
    // card differs from the example's in the rule field alone.
    const auto base_shear = [&](int rule) {
        std::string deck = example;
        deck.replace(deck.find(srss_card), srss_card.size(), unit_card(rule));
        Job job(deck);
        // A check of the ASSERT kind returns without a value, which a lambda returning double does
        // not allow. That is why EXPECT is used and the missing table is handled at the return.
        EXPECT_EQ(job.run.status, 0) << job.run.err;
        const std::string heading = "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - COMBIN. " +
                                    std::string(rule == 0 ? "SRSS" : "CQC") + "\n";
        const auto table = job.report.find(heading);
        const auto total = job.report.find("\nTOT. ", table);
        EXPECT_NE(table, std::string::npos) << rule;
        // The match is 6 characters long, counting its leading line break, so the 12-wide X total
        // starts right after it.
        return table == std::string::npos ? 0.0 : report_number(job.report.substr(total + 6, 12));
    };
    // Six machines of mass 1.25 give 7.5 * 9.81 = 73.575.
    const double sum = 6 * 1.25 * g;
    EXPECT_NEAR(base_shear(1), sum, 1e-4 * sum);
    // SRSS could reach the full sum only if one mode carried all the mass. The 1% margin makes
    // sure the mass is really split over several modes.
    EXPECT_LT(base_shear(0), 0.99 * sum);
}

// A modal job whose STRES comes before any EIGEN has no modes to read: it stops with code 53 and
// says why, also in a folder where an earlier complete run left its eigen results (SOLVE writes
// the eigen results file afresh). The complete job's results phase still repeats.
TEST(SpectrumJob, StresWithoutEigenResultsStopsWithCode53) {
    // Code 1 has modes only and code 3 has modes with a spectrum. Both need eigen results in
    // STRES.
    for (int code : {1, 3}) {
        std::string whole = chain_deck(2, 100, 1, code == 3 ? unit_card(0) : "");
        whole.replace(whole.find(" 3 0 0 0\n"), 9, " " + std::to_string(code) + " 0 0 0\n");
        // The deck is cut at its section keywords. The last END is searched from the back, so that
        // the pieces can be joined again in another order.
        const auto eigen_at = whole.find("EIGEN\n"), stres_at = whole.find("STRES\n"), end_at = whole.rfind("END\n");
        const std::string head = whole.substr(0, eigen_at), eigen = whole.substr(eigen_at, stres_at - eigen_at),
                          stres = whole.substr(stres_at, end_at - stres_at);
        const std::pair<const char*, std::string> forms[] = {{"no EIGEN", head + stres + "END\n"},
                                                             {"EIGEN after STRES", head + stres + eigen + "END\n"}};
        for (const auto& [name, deck] : forms) {
            SCOPED_TRACE(std::string(name) + ", analysis code " + std::to_string(code));
            TempDir dir;
            test::write_file_text(dir / "job.dat", whole);
            // The complete job runs first to leave valid eigen results in the folder. The broken
            // decks below must not pick these up.
            ASSERT_EQ(test::run_keltrano({",job.dat,job"}, dir.path()).status, 0);
            // Shows that the results phase can be repeated alone when the modes are there, so the
            // later stop comes from the deck and not from the restart.
            const auto again = test::run_keltrano({"STRES,job.dat,job"}, dir.path());
            ASSERT_EQ(again.status, 0) << again.err;
            EXPECT_THAT(*again.report("job.OUT"), HasSubstr("TABELLA DEGLI AUTOVALORI"));

            test::write_file_text(dir / "job.dat", deck);
            // The order matters: the whole deck must run first, so that its SOLVE replaces the old
            // eigen file before STRES is tried alone.
            for (const std::string keyword : {"", "STRES"}) {  // the job, then a repeat of its results phase
                const auto run = test::run_keltrano({keyword + ",job.dat,job"}, dir.path());
                EXPECT_EQ(run.status, 53) << keyword;
                const std::string report = run.report("job.OUT").value_or("");
                EXPECT_THAT(report, HasSubstr("\nATTENZIONE! - Mancano i Risultati di EIGEN con Codice di Analisi " +
                                              std::to_string(code) +
                                              "\nIl Modulo EIGEN Deve Precedere STRES per Questo Codice di Analisi\n\n"
                                              "Messaggio di Errore del Solutore - Codice di Errore =  53 - Esecuzione "
                                              "Terminata\n"))
                    << keyword;
                // An eigenvalue table here would mean that the results of the earlier run had been
                // read.
                EXPECT_THAT(report, Not(HasSubstr("TABELLA DEGLI AUTOVALORI"))) << keyword;
            }
        }
    }
}

// Masses the excitation cannot reach give no modal response: the spectrum warns under the mass
// sums that the combined results are empty. Mass along the excitation gives no warning.
TEST(SpectrumJob, ExcitationWithoutMassWarns) {
    // A cantilever beam along X with the masses of the case at its free node 2.
    const auto deck = [](const std::string& masses, const std::string& direction) {
        // Node 2 is 2 long from the support and free in all six directions, so each case can place
        // mass on any of them.
        return "INPUT\nMasses off the excitation\n2 1 0 0 3 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n"
               "2 0 0 0 0 0 0 2 0 0 0 0\nBEAM\n2 1 1 0 1 0\n1 200000 0.25 0 0 0\n"
               "1 0 0.01 0.008 0.006 1e-5 1e-5 2e-5\n0 0 0 0\n0 0 0 0\n0 0 0 0\n1 1 2 -2 1 1 0 0 0 0 0 0 0\n"
               "SOLVE\n2 0 " + masses + "\n0 0 0 0 0 0 0 0\nEIGEN\n3 0 0 0 0 0\n" + unit_card(0, direction) +
               "STRES\n0\nEND\n";
    };
    // A null warning marks the case that must run without one. The text differs between a single
    // excitation direction and the three directions together.
    struct Case { const char* name; std::string masses, direction; const char* warning; };
    const Case cases[] = {
        {"rotations only", "0 0 0 1 2 3", "1 0 0", "nella Direzione di Eccitazione"},
        {"rotations only, three directions", "0 0 0 1 2 3", "0 0 0", "nelle Direzioni X, Y e Z"},
        {"Y mass, X excitation", "0 5 0 0 0 0", "1 0 0", "nella Direzione di Eccitazione"},
        {"Y mass, X excitation with a round-off Y", "0 5 0 0 0 0", "1 1e-14 0", "nella Direzione di Eccitazione"},
        {"X mass, X excitation", "5 0 0 0 0 0", "1 0 0", nullptr},
    };
    for (const Case& c : cases) {
        Job job(deck(c.masses, c.direction));
        ASSERT_EQ(job.run.status, 0) << c.name << job.run.err;
        const std::string sums_end = "\nTot M EffSignif/Mtot";
        const auto at = job.report.find(sums_end);
        ASSERT_NE(at, std::string::npos) << c.name;
        // The search starts after the match's own leading line break, so the text kept begins at
        // the end of the sums row. This lets StartsWith prove that the warning follows directly.
        const std::string after_sums = job.report.substr(job.report.find('\n', at + 1));
        if (c.warning) {
            EXPECT_THAT(after_sums, testing::StartsWith("\n\nATTENZIONE! - Massa Applicata Nulla " + std::string(c.warning) +
                                                        "\nNessun Modo Eccitato: Risultati Combinati Vuoti o Nulli\n"))
                << c.name;
            // Nothing reaches the combination: no significant mode, or only modes with no share
            // of the excitation (up to round-off).
            const auto combined = table_value(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN.", 2, 2);
            // The value is printed only when the check fails, and it can fail only when a value
            // exists, so the empty optional is not read.
            EXPECT_TRUE(!combined || std::abs(*combined) < 1e-12) << c.name << ' ' << *combined;
        } else {
            EXPECT_THAT(job.report, Not(HasSubstr("Massa Applicata Nulla"))) << c.name;
            // Here X, column 1, is checked because mass and excitation both lie along it. The
            // warning cases look at column 2, where the Y mass could show a response.
            const auto combined = table_value(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN.", 2, 1);
            ASSERT_TRUE(combined) << c.name;
            EXPECT_GT(*combined, 0.0) << c.name;
        }
    }
}

// Each case spoils one thing in a card that is otherwise accepted. Code 46 covers the fields of
// the card itself, 48 the table points and 49 the corner periods, as with TB = 0.5 after TC =
// 0.15.
TEST(SpectrumJob, CardErrors) {
    struct Case {
        const char* name;
        std::string cards;
        int code;
    };
    for (const Case& c : std::vector<Case>{
             {"kind 3", "3 -1 1 0 0 1 0 0 0 0 0 0\n", 46},
             {"scale 0", "2 -1 1 0 0 0 0 0 0 0 0 0\n", 46},
             {"rule 4", "2 -1 1 0 0 1 4 0 0 0 0 0\n", 46},
             {"61 points", "2 61 1 0 0 1 0 0 0 0 0 0\n", 46},
             {"decreasing periods", "2 2 1 0 0 1 0 0 0 0 0 0\n1 1 0.5 1\n", 48},
             {"negative value", "2 2 1 0 0 1 0 0 0 0 0 0\n0.1 1 0.5 -1\n", 48},
             {"corner periods", "2 0 1 0 0 1 0 0 0 0 0 0\n0.5 0.15 2 1 2.5 0\n", 49},
             {"missing spectrum card", "", 6},
         }) {
        std::string deck = chain_deck(1, 100, 1, c.cards, "");
        // The deck ends after the EIGEN section, so the error has to come from reading the
        // spectrum. With no card given, END is the next line EIGEN meets.
        deck = deck.substr(0, deck.find("STRES")) + "END\n";
        Job job(deck);
        EXPECT_NE(job.run.status, 0) << c.name;
        // The code may be in the report or on the error stream, so both are searched as one text.
        EXPECT_THAT(job.report + job.run.err, HasSubstr(std::to_string(c.code))) << c.name;
    }
}

}  // namespace
}  // namespace klt
