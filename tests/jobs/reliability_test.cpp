// Overflowed results, huge counts, damaged store pages and control characters: an error or a
// clear warning, never NaN in a report that ends normally.
#include "job/error_report.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

namespace klt {
namespace {

using test::read_file_bytes;
using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_bytes;
using test::write_file_text;
using ::testing::HasSubstr;
using ::testing::Not;

std::string example(const std::string& name) {
    return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name);
}

std::string replaced(std::string deck, const std::string& from, const std::string& to) {
    const std::size_t at = deck.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? deck : deck.replace(at, from.size(), to);
}

// A deck run to its end in a folder of its own: the exit status and the report.
struct Ran {
    int status = 0;
    std::string report;
};

Ran run_deck(const std::string& deck) {
    TempDir dir;
    write_file_text(dir / "job.dat", deck);
    const auto run = run_keltrano({",job.dat,job"}, dir.path());
    return {run.status, run.report("job.OUT").value_or("")};
}

bool prints_non_finite(const std::string& report) {
    return std::regex_search(report, std::regex(R"((^|[ -])(NaN|Inf)( |$))", std::regex::multiline));
}

TEST(Reliability, OverflowedDisplacementStopsWithCode52NamingCaseAndEquation) {
    // E = 1 and a tip load of 1e308: P L^3 / (3 E I) is far beyond the largest double.
    std::string deck = replaced(example("beam_cantilever.dat"), "1 200000 0.25", "1 1 0.25");
    deck = replaced(deck, "2 1 0 10 0 0 0 0", "2 1 0 1e308 0 0 0 0");
    const auto [status, report] = run_deck(deck);
    EXPECT_EQ(status, 52);
    // Equation 2 is the tip's Y translation, the only freedom the load reaches in case 1 first.
    EXPECT_THAT(report, HasSubstr("ATTENZIONE! - Spostamento non Finito: Caso di Carico    1, Equazione      2\n"));
    EXPECT_THAT(report, HasSubstr(solver_error_report_line(52)));
    EXPECT_THAT(report, Not(HasSubstr("Regolarmente")));
    EXPECT_FALSE(prints_non_finite(report));
}

TEST(Reliability, OverflowedSpectrumResultsStopWithCode52) {
    // A unit spectrum scaled by 1e308: the modal coefficients are finite, the forces they give are not.
    std::string deck = replaced(example("spring_chain_modes.dat"), "3 -1 0 0 1 0 0 0", "3 -1 0 0 3 0 0 0");
    deck = replaced(deck, "EIGEN\n2 1 0 0 0 0\n", "EIGEN\n2 1 0 0 0 0\n2 -1 1 0 0 1e308 0 0 0 0.05 0 0\n");
    const auto [status, report] = run_deck(deck);
    EXPECT_EQ(status, 52);
    EXPECT_THAT(report, HasSubstr("ATTENZIONE! - Risultato non Finito: Combinazione Modale, Nodo      2\n"));
    EXPECT_THAT(report, HasSubstr(solver_error_report_line(52)));
    EXPECT_FALSE(prints_non_finite(report));
}

// Values of the binary results file past its header that are infinities.
int infinities_in(const std::vector<std::byte>& rst) {
    int count = 0;
    for (std::size_t at = 2 * 72; at + 4 <= rst.size(); at += 4) {
        float v;
        std::memcpy(&v, rst.data() + at, 4);
        count += std::isinf(v);
    }
    return count;
}

TEST(Reliability, ValuesBeyondTheResultsFileRangeAreCountedInTheReport) {
    // A load of 1e300 on the portal: finite doubles, but past the 4-byte reals of the file.
    const std::string deck = replaced(example("beam_portal.dat"), "2 1 10 0 0 0 0 0", "2 1 1e300 0 0 0 0 0");
    TempDir dir;
    write_file_text(dir / "job.dat", deck);
    const auto run = run_keltrano({",job.dat,job", "/N"}, dir.path());
    ASSERT_EQ(run.status, 0);
    const int infinities = infinities_in(read_file_bytes(dir / "job.RST"));
    ASSERT_GT(infinities, 0);
    char line[96];
    std::snprintf(line, sizeof line, "ATTENZIONE! - File Risultati:%7d Valori Scritti come Infinito\n", infinities);
    const std::string report = run.report("job.OUT").value_or("");
    EXPECT_THAT(report, HasSubstr(line));
    EXPECT_THAT(report, HasSubstr("Esecuzione Terminata Regolarmente"));

    // The unchanged example writes every value as it is and warns of nothing.
    TempDir plain;
    write_file_text(plain / "job.dat", example("beam_portal.dat"));
    const auto normal = run_keltrano({",job.dat,job", "/N"}, plain.path());
    EXPECT_EQ(infinities_in(read_file_bytes(plain / "job.RST")), 0);
    EXPECT_THAT(normal.report("job.OUT").value_or(""), Not(HasSubstr("File Risultati")));
}

TEST(Reliability, HugeCountsAllocateNothingAheadOfTheirCards) {
    // Counts whose tables would take gigabytes, with the cards that should fill them missing.
    const char* decks[] = {
        "INPUT\nNodi\n100000000 -1 1 0 0 0 0 0\n",
        // Renumbering reads the element groups ahead: 400,000,000 members of two node slots each.
        "INPUT\nAste\n2 1 0 1 0 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 1 0 0 0 0\n"
        "TRUSS\n1 400000000 1\n1 200 0 1 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0\n1 1 2 0 0 0\n",
    };
    for (const char* deck : decks) {
        TempDir dir;
        write_file_text(dir / "job.dat", deck);
        const auto run = run_keltrano({",job.dat,job"}, dir.path());
        // The cards end early: error 6; where the tables could never be held, error 8.
        EXPECT_THAT(run.status, ::testing::AnyOf(6, 8)) << deck;
    }
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KB resident";  // the tables would take gigabytes
}

TEST(Reliability, DamagedBlockStoreNamesItsFile) {
    TempDir dir;
    write_file_text(dir / "job.dat", example("spring_chain_modes.dat"));
    ASSERT_EQ(run_keltrano({",job.dat,job"}, dir.path()).status, 0);
    std::vector<std::byte> store = read_file_bytes(dir / "job.004");
    ASSERT_GE(store.size(), 4u);
    std::memset(store.data(), 0, 4);  // the first block keeps no value: impossible for a factored block
    write_file_bytes(dir / "job.004", store);
    const auto run = run_keltrano({"EIGEN,job.dat,job"}, dir.path());
    EXPECT_EQ(run.status, 99);
    EXPECT_THAT(run.err, HasSubstr("job.004"));
    EXPECT_THAT(run.err, HasSubstr("unita' 4, lettura"));
}

TEST(Reliability, ControlCharactersInTheTitlePrintAsBlanks) {
    const std::string deck =
        replaced(example("beam_cantilever.dat"), "Mensola a taglio deformabile", "Mensola\fa taglio\x1a deformabile");
    TempDir dir;
    write_file_text(dir / "job.dat", deck);
    const auto run = run_keltrano({",job.dat,job", "/T"}, dir.path());
    ASSERT_EQ(run.status, 0);
    const std::string report = run.report("job.OUT").value_or("");
    EXPECT_THAT(report, HasSubstr("\nTit.: Mensola a taglio  deformabile\n"));
    EXPECT_THAT(report, HasSubstr("\nTIT.:  Mensola a taglio  deformabile\n"));
    // Form feeds stand only on the page-break lines of their own.
    for (std::size_t at = report.find('\f'); at != std::string::npos; at = report.find('\f', at + 1))
        EXPECT_TRUE(report[at - 1] == '\n' && report[at + 1] == '\n') << "form feed inside a line at " << at;
    EXPECT_EQ(run.out.find('\f'), std::string::npos);
    EXPECT_EQ(run.out.find('\x1a'), std::string::npos);
    // The job control file keeps the title's bytes: words 47..64 of the status block, after 140 bytes.
    const std::vector<std::byte> control = read_file_bytes(dir / "job.008");
    ASSERT_GT(control.size(), 400u);
    EXPECT_EQ(std::memcmp(control.data() + 140 + 46 * 4, "Mensola\fa taglio\x1a", 17), 0);
}

}  // namespace
}  // namespace klt
