// Whole SOLVE jobs (INPUT, TRUSS, SOLVE) checked from the work files they leave.
#include "common/control_file.hpp"
#include "platform/record_file.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace klt {
namespace {

using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_text;
using ::testing::HasSubstr;
using ::testing::Not;

// The code stands right-aligned in a three-column field, hence the three spaces before the 6.
// HasSubstr matches the text exactly, so changing the spacing breaks the match.
constexpr std::string_view error_6_line =
    "Messaggio di Errore del Solutore - Codice di Errore =   6 - Esecuzione Terminata";

std::string example(const std::string& name) {
    return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name);
}

// The deck becomes job.dat and "job" the stem of the files left in the directory: job.OUT for the
// report, job.008 and its neighbours for the work files. The command's first field stays empty
// here; the last test of the file puts SOLVE in it to run on files an earlier run left.
test::RunResult run_deck(const TempDir& dir, const std::string& deck) {
    write_file_text(dir / "job.dat", deck);
    return run_keltrano({",job.dat,job"}, dir.path());
}

// Every record of a sequential work file, as raw bytes.
std::vector<std::vector<std::byte>> records_of(const std::filesystem::path& path) {
    auto file = RecordFile::open_sequential(path, 8, FileStatus::old_file);
    // A negative next length ends the loop, so a record of zero length would still be kept as an
    // empty entry. The tests below index this list by position and rely on no record being
    // dropped.
    std::vector<std::vector<std::byte>> records;
    while (file.next_record_length() >= 0) records.push_back(file.read_record());
    return records;
}

// The record is cut into eight-byte reals, and leftover bytes fewer than eight are ignored. An
// empty record gives an empty vector, which is why several callers read it with at().
std::vector<double> reals(const std::vector<std::byte>& record) {
    std::vector<double> v(record.size() / 8);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = get_f64(record.data() + 8 * k);
    return v;
}

ModuleStatusBlock status_of(const TempDir& dir) {
    auto file = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    return read_module_status_block(file);
}

// Replaces the first occurrence of the text, which need not be a whole line. A text that is not
// found is reported by the EXPECT, then replace() throws out_of_range at npos, so a test cannot go
// on with an unchanged deck.
std::string replace_line(std::string deck, const std::string& from, const std::string& to) {
    const auto at = deck.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return deck.replace(at, from.size(), to);
}

TEST(SolveJob, TwoBarTrussApexDeflectionAndWorkFiles) {
    TempDir dir;
    auto run = run_deck(dir, example("two_bar_truss.dat"));
    ASSERT_EQ(run.status, 0) << run.err;

    const double p = 10, length = 5, e = 1000, area = 1, sin_theta = 0.8;
    const auto records = records_of(dir / "job.008");
    // The positions follow from this count: ten records of header and nodes take indexes 0 to 9,
    // the combination table is 10 and the solution block is 11.
    ASSERT_EQ(records.size(), 12u);  // header 3, node records 7, combination table, one solution block
    EXPECT_EQ(reals(records[10]), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto u = reals(records[11]);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_NEAR(u[0], 0.0, 1e-15);
    // With these numbers 10 * 5 / (2 * 1000 * 1 * 0.64) = 0.0390625, the load over the vertical
    // stiffness of 256 that the report prints below as the largest diagonal.
    EXPECT_NEAR(u[1], -p * length / (2 * e * area * sin_theta * sin_theta), 1e-15);

    ModuleStatusBlock status = status_of(dir);
    EXPECT_EQ(status.block_size, 2);
    EXPECT_EQ(status.block_count, 1);
    EXPECT_EQ(status.mass_order(), 0);
    for (const char* name : {"job.002", "job.003", "job.007"}) EXPECT_TRUE(run.has_file(name)) << name;
    // A static job leaves no job.009. The chain test further down reads the masses from that file
    // when its analysis code is 1.
    EXPECT_FALSE(run.has_file("job.009"));
    EXPECT_EQ(std::filesystem::file_size(dir / "job.004"), 4096u);

    const std::string report = *run.report("job.OUT");
    EXPECT_THAT(report, HasSubstr("\n     2    1  0.000D+00 -0.100D+02  0.000D+00  0.000D+00  0.000D+00  0.000D+00\n"));
    EXPECT_THAT(report, HasSubstr("\n    1       0.1000D+01  0.0000D+00  0.0000D+00  0.0000D+00\n"
                                  "            0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n"));
    // Two bars of E A / L = 200 give 400 in all: times cos^2 = 0.36 it is 144 along X (equation
    // 1), times sin^2 = 0.64 it is 256 along Y (equation 2).
    EXPECT_THAT(report, HasSubstr("\nMin = 0.14400D+03   Equaz. =      1        Max = 0.25600D+03   Equaz. =      2\n"));
    EXPECT_THAT(report, HasSubstr("\nNumero di Equazioni per Blocco =      2\nNumero di Blocchi              =      1\n"));
    EXPECT_THAT(report, Not(HasSubstr("Ordine della Matrice di Massa")));
}

TEST(SolveJob, HarmonicLoadOnOneFreedom) {
    struct Case { const char* frequency; double f, want; bool negative; };
    // Stiffness 1000 and mass 10 resonate at sqrt(100) / (2 pi), about 1.59, so the two
    // frequencies lie on either side. At 2.0 the term 1000 - 1579.1 is negative: the displacement
    // opposes the load and the pivot warning is due, yet the job still ends with status 0.
    const Case cases[] = {{"1.0", 1.0, 0.1652303, false}, {"2.0", 2.0, -0.1726708, true}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string deck =
            replace_line(example("harmonic_spring.dat"), "2 -1 1 0 2 0 1.0 0", std::string("2 -1 1 0 2 0 ") + c.frequency + " 0");
        auto run = run_deck(dir, deck);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto records = records_of(dir / "job.008");
        ASSERT_EQ(records.size(), 12u);
        const double u = reals(records[11]).at(0);
        // The tolerance is that of a literal rounded to seven decimals; the check against the
        // formula on the next line is the tight one.
        EXPECT_NEAR(u, c.want, 5e-8) << c.frequency;
        EXPECT_NEAR(u, 100 / (1000 - 4 * std::numbers::pi * std::numbers::pi * c.f * c.f * 10), 1e-12);
        EXPECT_EQ(status_of(dir).block_size, 1);  // the frequency word now holds the block size
        EXPECT_EQ(status_of(dir).mass_order(), 1);

        const std::string report = *run.report("job.OUT");
        EXPECT_THAT(report, HasSubstr("\nOrdine della Matrice di Massa  =      1\n"));
        const std::string warning = "\nATTENZIONE! - Valori Diagonali Negativi in      1 Equazioni\n\n"
                                    "Lista Equazioni...\n\n      1\n";
        if (c.negative) {
            EXPECT_THAT(report, HasSubstr(warning));
            EXPECT_THAT(run.err, HasSubstr("ATTENZIONE!: Valori Diagonali Negativi  in      1 Equazioni"));
        } else {
            EXPECT_THAT(report, Not(HasSubstr("Valori Diagonali Negativi")));
        }
    }
}

// Nodes 1..n on the X axis, node 1 fixed, only X free: bars i-(i+1) of stiffness 1 and
// i-(i+reach) of stiffness 1/reach, so the half band is reach + 1.
struct Chain {
    int nodes = 400;
    int reach = 150;
    int load_cases = 2;
    int analysis_code = 0;
    int subspace = 0;
    std::string frequency = "0";
    bool masses = false;

    // Node 1 is fixed, so node n carries equation n - 1, or index n - 2 counted from zero. The e +
    // 2 in the code below turns such an index back into its node.
    int equations() const { return nodes - 1; }
    // Loads sit on the multiples of 37 and on the last node. Node 37 gets 1 + 37 % 5 = 3 in the
    // first case and 6 in the second; the cases differ by a factor, so a mix-up of their columns
    // shows.
    double load(int node, int c) const { return node % 37 == 0 || node == nodes ? (c + 1) * (1.0 + node % 5) : 0.0; }
    double mass(int node) const { return masses && node > 1 ? 1.0 + 0.01 * node : 0.0; }

    std::string deck() const {
        // With the defaults these are 399 and 250 bars. Each family is given by its first and last
        // element cards, 1 and 399, then 400 and 649, and the bars between are generated. Nodes
        // stand one unit apart, so the bar lengths are 1 and reach.
        const int short_bars = nodes - 1, long_bars = nodes - reach;
        std::string d = "INPUT\nChain with a wide band\n";
        d += std::to_string(nodes) + " -1 " + std::to_string(load_cases) + " 0 " + std::to_string(analysis_code) + " " +
             std::to_string(subspace) + " " + frequency + " 0\n";
        d += "1 1 1 1 0 0 0 0 0 0 0 0\n2 0 1 1 0 0 0 1 0 0 0 0\n";
        d += std::to_string(nodes) + " 0 1 1 0 0 0 " + std::to_string(nodes - 1) + " 0 0 0 1\n";
        d += "TRUSS\n1 " + std::to_string(short_bars + long_bars) + " 1\n";
        d += "1 1 0 1 0 0 0\n0\n0\n0\n0\n";  // E A = 1: a bar of length L has stiffness 1/L
        d += "1 1 2 1 0 1\n";
        d += std::to_string(short_bars) + " " + std::to_string(nodes - 1) + " " + std::to_string(nodes) + " 1 0 1\n";
        d += std::to_string(short_bars + 1) + " 1 " + std::to_string(1 + reach) + " 1 0 1\n";
        d += std::to_string(short_bars + long_bars) + " " + std::to_string(nodes - reach) + " " + std::to_string(nodes) +
             " 1 0 1\n";
        d += "SOLVE\n";
        char card[128];
        for (int n = 2; n <= nodes; ++n) {
            // A mass travels on a card with load case 0, ahead of the node's load cards. Seventeen
            // digits bring each double back unchanged, which the exact comparison of masses in
            // job.009 depends on.
            if (mass(n) != 0) {
                std::snprintf(card, sizeof card, "%d 0 %.17g\n", n, mass(n));
                d += card;
            }
            for (int c = 0; c < load_cases; ++c)
                if (load(n, c) != 0) {
                    std::snprintf(card, sizeof card, "%d %d %.17g\n", n, c + 1, load(n, c));
                    d += card;
                }
        }
        // A zero node number closes the load cards; the loop after it writes one combination card
        // per load case, all zeros.
        d += "0\n";
        for (int c = 0; c < load_cases; ++c) d += "0\n";
        return d;
    }

    // The stiffness of the chain, (K - shift M) with the harmonic shift, as a dense matrix.
    std::vector<long double> dense(double shift) const {
        const int n = equations();
        std::vector<long double> k(std::size_t(n) * n, 0.0L);
        auto bar = [&](int a, int b, long double s) {  // nodes; node 1 carries no equation
            // A bar from node 1 has ea = -1 and adds to the diagonal of its other end alone, like
            // a spring to ground. These bars are what keeps the matrix from being singular.
            const int ea = a - 2, eb = b - 2;
            if (ea >= 0) k[ea * n + ea] += s;
            k[eb * n + eb] += s;
            if (ea >= 0) k[ea * n + eb] -= s, k[eb * n + ea] -= s;
        };
        for (int a = 1; a < nodes; ++a) bar(a, a + 1, 1.0L);
        for (int a = 1; a + reach <= nodes; ++a) bar(a, a + reach, 1.0L / reach);
        for (int e = 0; e < n; ++e) k[e * n + e] -= shift * mass(e + 2);
        return k;
    }
};

// Gaussian elimination in long double; the right-hand side is overwritten by the solution.
void dense_solve(std::vector<long double> a, std::vector<long double>& x, int n) {
    // No rows are exchanged, so fill stays inside the band and the cut at 200 loses nothing while
    // reach is at most 199. The pivots must not vanish, which holds for the unshifted chain. The
    // matrix comes by value, so the caller can reuse it for the next load case.
    for (int p = 0; p < n; ++p)
        for (int i = p + 1; i < std::min(n, p + 200); ++i) {
            const long double f = a[i * n + p] / a[p * n + p];
            if (f == 0) continue;
            for (int j = p; j < std::min(n, p + 200); ++j) a[i * n + j] -= f * a[p * n + j];
            x[i] -= f * x[p];
        }
    for (int i = n - 1; i >= 0; --i) {
        for (int j = i + 1; j < std::min(n, i + 200); ++j) x[i] -= a[i * n + j] * x[j];
        x[i] /= a[i * n + i];
    }
}

TEST(SolveJob, ChainWithBandOverSeveralBlocksMatchesTheDenseSolution) {
    struct Case { int analysis_code, subspace; bool masses; int block_size, record_count; };
    // The 399 equations fill seven blocks of 65 or 64 with room to spare, and a half band of 151
    // couples equations two or three blocks apart. The second case writes seven more records, the
    // mass to stiffness ratios, between the combination table and the solution.
    const Case cases[] = {{0, 0, false, 65, 10 + 1 + 7}, {1, 4, true, 64, 10 + 1 + 7 + 7}};
    for (const Case& c : cases) {
        Chain chain{.analysis_code = c.analysis_code, .subspace = c.subspace, .masses = c.masses};
        TempDir dir;
        auto run = run_deck(dir, chain.deck());
        ASSERT_EQ(run.status, 0) << run.err;
        ModuleStatusBlock status = status_of(dir);
        EXPECT_EQ(status.max_bandwidth, chain.reach + 1);
        EXPECT_EQ(status.block_size, c.block_size);
        EXPECT_EQ(status.block_count, 7);
        const int neqb = status.block_size, nblock = status.block_count, n = chain.equations();

        const auto records = records_of(dir / "job.008");
        ASSERT_EQ(int(records.size()), c.record_count);
        const auto k = chain.dense(0.0);
        for (int lc = 0; lc < chain.load_cases; ++lc) {
            std::vector<long double> x(n);
            for (int e = 0; e < n; ++e) x[e] = chain.load(e + 2, lc);
            dense_solve(k, x, n);
            // The loop runs past the last equation to the end of the last block, where the padding
            // must be exactly zero.
            for (int e = 0; e < nblock * neqb; ++e) {
                const auto block = reals(records[c.record_count - nblock + e / neqb]);
                ASSERT_EQ(int(block.size()), chain.load_cases * neqb);
                // Within a block the load cases follow one another, neqb values each. With neqb
                // 65, equation index 70 of the second case is in block 1 at 65 + 5 = 70.
                const double got = block[lc * neqb + e % neqb];
                if (e >= n) {
                    EXPECT_EQ(got, 0.0);
                } else {
                    EXPECT_NEAR(got, double(x[e]), 1e-10 * std::abs(double(x[e]))) << "equation " << e + 1;
                }
            }
        }
        if (c.analysis_code != 0) {
            const auto eigen = records_of(dir / "job.009");
            ASSERT_EQ(int(eigen.size()), nblock);
            // First, middle and last equation, then one index past the end to reach the padding.
            for (int e : {0, 200, n - 1, n}) {
                const double m = reals(eigen[e / neqb]).at(e % neqb);
                const double ratio = reals(records[11 + e / neqb]).at(e % neqb);
                EXPECT_EQ(m, e < n ? chain.mass(e + 2) : 0.0);
                // The ratio is mass over the diagonal of K. For index 0, node 2, it is 1.02 / (2 +
                // 1/150), since two short bars and one long bar meet there.
                EXPECT_DOUBLE_EQ(ratio, e < n ? double(chain.mass(e + 2) / k[e * n + e]) : 0.0);
            }
            EXPECT_EQ(status.mass_order(), n);
        }
    }
}

TEST(SolveJob, ThreeHundredNegativePivotsListTheFirst256) {
    // At frequency 2.0 the shift is about 158 and the smallest mass 1.02, while no stiffness
    // diagonal exceeds about 2.02. The shifted matrix is therefore negative definite and all 300
    // pivots are negative.
    Chain chain{.nodes = 301, .reach = 150, .load_cases = 1, .analysis_code = 2, .frequency = "2.0", .masses = true};
    TempDir dir;
    auto run = run_deck(dir, chain.deck());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");
    std::string list = "\nATTENZIONE! - Valori Diagonali Negativi in    300 Equazioni\n\nLista Equazioni...\n\n";
    for (int e = 1; e <= 256; ++e) {
        char field[8];
        std::snprintf(field, sizeof field, "%7d", e);
        list += field;
        // Ten numbers go on a row; the 256th closes a row of six before the line on the suppressed
        // rest.
        if (e % 10 == 0 || e == 256) list += "\n";
    }
    list += "...lista soppressa dopo 256 equazioni\n";
    EXPECT_THAT(report, HasSubstr(list));
    EXPECT_THAT(run.err, HasSubstr("ATTENZIONE!: Valori Diagonali Negativi  in    300 Equazioni"));
    EXPECT_EQ(records_of(dir / "job.008").size(), 10u + 1 + 5);  // the solution is written all the same
}

TEST(SolveJob, ZeroStiffnessDiagonalIsReplacedAndWarned) {
    TempDir dir;
    // Node 2 free along Y as well, where the bar along X gives no stiffness.
    auto run = run_deck(dir, replace_line(example("harmonic_spring.dat"), "2 0 1 1 0 0 0 1 0 0 0 0", "2 0 0 1 0 0 0 1 0 0 0 0"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = *run.report("job.OUT");
    // 0.10000D-19 is 1e-20, the value standing in for the zero diagonal of equation 2, the freedom
    // along Y. The job goes on and ends with status 0.
    EXPECT_THAT(report, HasSubstr("\nMin = 0.10000D-19   Equaz. =      2        Max = 0.10000D+04   Equaz. =      1\n"));
    EXPECT_THAT(report, HasSubstr("\nATTENZIONE! - Singolarità Soppressa in      1 Equazioni\n"));
    EXPECT_THAT(run.err, HasSubstr("ATTENZIONE!: Singolarità Soppressa  in      1 Equazioni"));
}

TEST(SolveJob, LoadCardOutsideTheModelIsError6) {
    // In turn: a node past the last, a load case past the last, a negative load case, and a field
    // that is not a number. Load case 0 is not among them because it marks a mass card.
    for (const char* card : {"4 1 0 -10 0 0 0 0", "2 2 0 -10 0 0 0 0", "2 -1 0 -10 0 0 0 0", "2 1 x"}) {
        TempDir dir;
        auto run = run_deck(dir, replace_line(example("two_bar_truss.dat"), "2 1 0 -10 0 0 0 0", card));
        EXPECT_EQ(run.status, 6) << card;
        EXPECT_THAT(*run.report("job.OUT"), HasSubstr(std::string(error_6_line))) << card;
    }
}

TEST(SolveJob, ElementFileOfAnotherModelIsAFatalFileError) {
    TempDir dir;
    const std::string deck = example("two_bar_truss.dat");
    // This complete run must succeed first, because the SOLVE run below works on the files it
    // leaves, with the header of job.008 altered in between.
    ASSERT_EQ(run_deck(dir, deck).status, 0);
    // The status block now claims a half band narrower than the element records need.
    ModuleStatusBlock status = status_of(dir);
    status.max_bandwidth = 1;
    UnitTable units;
    update_work_file_header(units, dir / "job.008", 8, status);
    auto run = run_keltrano({"SOLVE,job.dat,job"}, dir.path());
    EXPECT_NE(run.status, 0);
    // The message has to name job.010, the element stiffness file whose records do not fit the
    // claimed band, although the altered file is job.008.
    EXPECT_THAT(run.err, HasSubstr("job.010"));
}

}  // namespace
}  // namespace klt
