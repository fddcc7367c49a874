// Repeating the results phase from the work files: every example job, and eigen and spectrum jobs
// whose equations fill several blocks, with the subspace left to EIGEN.
#include "support/results_repeat.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::read_file_text;
using test::repeat_results_phase;
using test::run_keltrano_once;
using test::TempDir;
using test::write_file_text;
using ::testing::HasSubstr;

TEST(Restart, EveryExampleJobRepeatsItsResultsPhase) {
    int solved = 0;
    for (const auto& entry : fs::directory_iterator(KELTRANO_EXAMPLES)) {
        if (entry.path().extension() != ".dat") continue;
        std::string deck = read_file_text(entry.path());
        if (deck.find("\nSOLVE\n") == std::string::npos) continue;  // nothing solved, no results phase
        if (deck.find("\nSTRES\n") == std::string::npos) deck.insert(deck.rfind("END\n"), "STRES\n0\n");
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        write_file_text(dir / "job.dat", deck);
        const auto run = run_keltrano_once({",job.dat,job"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const bool spectrum = deck.find("\nEIGEN\n") != std::string::npos && run.report("job.OUT")->find(
                                  "ANALISI SPETTRO DI RISPOSTA") != std::string::npos;
        EXPECT_EQ(repeat_results_phase({",job.dat,job"}, dir.path()), spectrum ? 2 : 1);
        ++solved;
    }
    EXPECT_GE(solved, 8);
}

// A fixed-free chain of n springs k and masses m along X. The nodes are numbered odd places first,
// then even ones, so that neighbours lie n/2 equations apart: the half band is n/2 + 1 and the
// equations fill several blocks. The control card leaves the subspace at 0.
std::string wide_band_chain(int n, double k, const std::string& eigen_cards, int analysis_code) {
    auto node = [n](int place) { return place == 0 ? n + 1 : place % 2 ? (place + 1) / 2 : n / 2 + place / 2; };
    std::ostringstream d;
    d << "INPUT\nWide band spring chain\n" << n + 1 << " -1 0 0 " << analysis_code << " 0 0 0\n";
    std::vector<int> place(std::size_t(n) + 2);
    for (int p = 0; p <= n; ++p) place[std::size_t(node(p))] = p;
    for (int nd = 1; nd <= n + 1; ++nd)
        d << nd << (nd == n + 1 ? " 1" : " 0") << " 1 1 1 1 1 " << place[std::size_t(nd)] << " 0 0 0 0\n";
    d << "TRUSS\n1 " << n << " 1\n1 " << k << " 0 1 0 0 0\n";
    for (int s = 0; s < 4; ++s) d << "0 0 0 0 0 0 0 0\n";
    for (int e = 1; e <= n; ++e) d << e << ' ' << node(e - 1) << ' ' << node(e) << " 1 0 0\n";
    d << "SOLVE\n";
    for (int p = 1; p <= n; ++p) d << node(p) << " 0 1 0 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n" << eigen_cards << "STRES\n0\nEND\n";
    return d.str();
}

// omega_r = 2·sqrt(k/m)·sin((2r - 1)·pi / (2·(2n + 1))) for unit masses.
double chain_omega(int n, double k, int r) {
    return 2.0 * std::sqrt(k) * std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
}

double report_number(std::string text) {
    std::replace(text.begin(), text.end(), 'D', 'E');
    return std::stod(text);
}

// The value in `columns` of the line under `heading` that starts with `row`.
double table_value(const std::string& report, const std::string& heading, const std::string& row, int column,
                   int width) {
    const auto table = report.find(heading);
    if (table == std::string::npos) return std::nan("");
    const auto line = report.find("\n" + row, table);
    if (line == std::string::npos) return std::nan("");
    return report_number(report.substr(line + 1 + std::size_t(column), std::size_t(width)));
}

constexpr int chain_masses = 200;
constexpr double chain_k = 1e4;

TEST(Restart, SixteenModesOfAModelInThreeBlocksThenResults) {
    TempDir dir;
    write_file_text(dir / "job.dat", wide_band_chain(chain_masses, chain_k, "16 0 0 0 0 1e-10\n", 1));
    const auto run = run_keltrano_once({",job.dat,job"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");
    EXPECT_THAT(report, HasSubstr("Larghezza di Semi-Banda        =    101\n"));
    EXPECT_THAT(report, HasSubstr("Numero di Blocchi              =      3\n"));
    EXPECT_THAT(report, HasSubstr("Dimensione Sottospazio =   24\n"));
    for (int r : {1, 2, 16}) {
        const std::string row = (r < 10 ? "   " : "  ") + std::to_string(r) + "  ";
        EXPECT_NEAR(table_value(report, "Modo     Autovalore     Pulsazione", row, 20, 15),
                    chain_omega(chain_masses, chain_k, r), 1e-5 * chain_omega(chain_masses, chain_k, r))
            << "mode " << r;
    }
    EXPECT_THAT(report, HasSubstr("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO 16"));
    EXPECT_EQ(repeat_results_phase({",job.dat,job"}, dir.path()), 1);
}

TEST(Restart, SpectrumOfAModelInThreeBlocksRepeatsAsAnEigenRestart) {
    // Unit acceleration spectrum along X scaled by 9.81: SD = 9.81 / omega^2.
    TempDir dir;
    write_file_text(dir / "job.dat", wide_band_chain(chain_masses, chain_k,
                                                     "12 0 0 0 0 1e-10\n2 -1 1 0 0 9.81 0 0 0 0.05 0 0\n", 3));
    const auto run = run_keltrano_once({",job.dat,job"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");
    EXPECT_THAT(report, HasSubstr("Numero di Blocchi              =      3\n"));
    for (int r : {1, 12}) {
        const std::string row = (r < 10 ? " " : "") + std::to_string(r) + " ";
        const double omega = chain_omega(chain_masses, chain_k, r);
        EXPECT_NEAR(table_value(report, "Spostamenti Spettrali SD", row, 28, 13), 9.81 / (omega * omega),
                    5e-4 * 9.81 / (omega * omega))
            << "mode " << r;
    }
    EXPECT_EQ(repeat_results_phase({",job.dat,job"}, dir.path()), 2);
}

// A Vierendeel ladder in the XZ plane: two columns of `levels` BEAM storeys 3 high, rungs 4 long,
// fixed at the base, a unit mass along X and Z at every free node. `zigzag` numbers the left column
// up and the right one down, so that a rung joins nodes up to 2·levels apart and the equations fill
// several blocks; otherwise the two nodes of a level are neighbours and one block holds them all.
std::string ladder(int levels, bool zigzag) {
    const int per_column = levels + 1;
    auto node = [&](int column, int level) {
        if (!zigzag) return 2 * level + column + 1;
        return column == 0 ? level + 1 : 2 * per_column - level;
    };
    std::ostringstream d;
    d << "INPUT\nLadder frame\n" << 2 * per_column << " 1 0 0 1 0 0 0\n";
    std::vector<std::string> cards(std::size_t(2 * per_column));
    for (int column = 0; column < 2; ++column)
        for (int level = 0; level <= levels; ++level) {
            std::ostringstream card;
            const int n = node(column, level);
            card << n << (level == 0 ? " 1 1 1 1 1 1 " : " 0 1 0 1 0 1 ") << 4 * column << " 0 " << 3 * level
                 << " 0 0\n";
            cards[std::size_t(n - 1)] = card.str();
        }
    for (const std::string& card : cards) d << card;
    d << "BEAM\n2 " << 3 * levels << " 1 0 1 0\n1 2e8 0.3 0 0 0\n1 0 0.01 0 0 1e-5 1e-5 1e-5\n";
    d << "0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    int e = 0;
    for (int column = 0; column < 2; ++column)
        for (int level = 0; level < levels; ++level)
            d << ++e << ' ' << node(column, level) << ' ' << node(column, level + 1) << " -1\n";
    for (int level = 1; level <= levels; ++level) d << ++e << ' ' << node(0, level) << ' ' << node(1, level) << " -3\n";
    d << "SOLVE\n";
    for (int column = 0; column < 2; ++column)
        for (int level = 1; level <= levels; ++level) d << node(column, level) << " 0 1 0 1 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n16 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(Restart, BeamFrameInSeveralBlocksHasTheModesOfItsOneBlockNumbering) {
    std::string reports[2];
    for (const bool zigzag : {false, true}) {
        TempDir dir;
        write_file_text(dir / "job.dat", ladder(30, zigzag));
        const auto run = run_keltrano_once({",job.dat,job"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        reports[zigzag] = *run.report("job.OUT");
        EXPECT_THAT(reports[zigzag], HasSubstr(zigzag ? "Numero di Blocchi              =      4\n"
                                                      : "Numero di Blocchi              =      1\n"));
        EXPECT_THAT(reports[zigzag], HasSubstr("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO 16"));
        EXPECT_EQ(repeat_results_phase({",job.dat,job"}, dir.path()), 1);
    }
    // The numbering changes the blocks, never the frequencies.
    for (int r = 1; r <= 16; ++r) {
        const std::string row = (r < 10 ? "   " : "  ") + std::to_string(r) + "  ";
        const double one_block = table_value(reports[0], "Modo     Autovalore     Pulsazione", row, 20, 15);
        EXPECT_NEAR(table_value(reports[1], "Modo     Autovalore     Pulsazione", row, 20, 15), one_block,
                    1e-5 * one_block)
            << "mode " << r;
    }
}

}  // namespace
}  // namespace klt
