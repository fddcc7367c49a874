// The results file of whole jobs, read back by a small reader and compared with the report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "job/fields.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using test::TempDir;

// The file as another program reads it: the title, the 28 header values (value 11, 15 and 21 in
// full after the rewrite) and the data records of 18 values, integers as their bits in reals.
struct ResultsReader {
    std::string title;
    std::array<std::int32_t, 28> header{};
    std::vector<std::array<double, 18>> records;
    std::vector<std::array<std::int32_t, 18>> int_records;
    std::size_t record_length = 0;

    static ResultsReader text(const std::string& file) {
        ResultsReader r;
        r.record_length = 254;
        EXPECT_EQ(file.size() % 254, 0u);
        r.title = file.substr(0, 72);
        std::istringstream header(file.substr(254, 202));
        std::string field;
        std::getline(header, field, ',');
        EXPECT_EQ(std::stoi(field), 6682);
        for (auto& v : r.header) {
            std::getline(header, field, ',');
            v = std::stoi(field);
        }
        for (std::size_t at = 2 * 254; at < file.size(); at += 254) {
            EXPECT_EQ(file.substr(at + 252, 2), "\r\n");
            std::array<double, 18> values{};
            std::array<std::int32_t, 18> ints{};
            for (std::size_t i = 0; i < 18; ++i) {
                const std::string f = file.substr(at + 14 * i, 13);
                const bool blank = f.find_first_not_of(' ') == std::string::npos;
                values[i] = blank ? 0.0 : std::stod(f);
                ints[i] = blank || f.find('.') != std::string::npos ? 0 : std::stoi(f);
            }
            r.records.push_back(values);
            r.int_records.push_back(ints);
        }
        return r;
    }

    static ResultsReader binary(const std::vector<std::byte>& file) {
        ResultsReader r;
        r.record_length = 72;
        EXPECT_EQ(file.size() % 72, 0u);
        r.title.assign(reinterpret_cast<const char*>(file.data()), 72);
        EXPECT_EQ(file[72], std::byte{0x1A});
        EXPECT_EQ(file[73], std::byte{0x1A});
        for (std::size_t i = 0; i < 28; ++i) {
            std::int16_t v;
            std::memcpy(&v, file.data() + 74 + 2 * i, 2);
            r.header[i] = v;
        }
        r.header[10] = get_i32(file.data() + 72 + 22);
        r.header[14] = get_i32(file.data() + 72 + 30);
        r.header[20] = get_i32(file.data() + 72 + 42);
        for (std::size_t at = 144; at < file.size(); at += 72) {
            std::array<double, 18> values{};
            std::array<std::int32_t, 18> ints{};
            for (std::size_t i = 0; i < 18; ++i) {
                values[i] = get_f32(file.data() + at + 4 * i);
                ints[i] = get_i32(file.data() + at + 4 * i);
            }
            r.records.push_back(values);
            r.int_records.push_back(ints);
        }
        return r;
    }
};

// A chain of `springs` springs (k = 100) along X from fixed node 1; each load case c puts a
// force c at the last node.
std::string static_chain(int springs, int load_cases) {
    const int nodes = springs + 1;
    std::string deck = "INPUT\nStatic chain\n" + std::to_string(nodes) + " -1 " + std::to_string(load_cases) +
                       " 0 0 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n";
    for (int n = 2; n <= nodes; ++n) deck += std::to_string(n) + " 0 1 1 1 1 1 " + std::to_string(n - 1) + " 0 0 0 0\n";
    deck += "TRUSS\n1 " + std::to_string(springs) + " 1\n1 100 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) deck += "0 0 0 0 0 0 0 0\n";
    for (int e = 1; e <= springs; ++e)
        deck += std::to_string(e) + " " + std::to_string(e) + " " + std::to_string(e + 1) + " 1 0 0\n";
    deck += "SOLVE\n";
    for (int c = 1; c <= load_cases; ++c) deck += std::to_string(nodes) + " " + std::to_string(c) + " " + std::to_string(c) + "\n";
    deck += "0 0 0 0 0 0 0 0\n";
    for (int c = 1; c <= load_cases; ++c) deck += "1 0 0 0 0 0 0 0\n";
    return deck + "STRES\n0\nEND\n";
}

test::RunResult run_deck(const TempDir& dir, const std::string& deck, const std::string& switches) {
    test::write_file_text(dir / "job.dat", deck);
    std::vector<std::string> args{",job.dat,job"};
    if (!switches.empty()) args.push_back(switches);
    return test::run_keltrano(args, dir.path());
}

double report_value(const std::string& report, int load_case, int node) {
    const std::string heading = test::displacement_heading(load_case);
    std::size_t at = report.find(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    char row[8];
    std::snprintf(row, sizeof row, "\n%5d", node);
    at = report.find(row, at);
    std::string field = report.substr(at + 6, 12);
    for (char& c : field)
        if (c == 'D') c = 'E';
    return std::stod(field);
}

TEST(ResultsFileJob, StaticJobInTextAndBinaryForm) {
    TempDir dir;
    const std::string deck = static_chain(3, 2);
    const auto printed = run_deck(dir, deck, "");
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string report = *printed.report("job.OUT");

    for (const std::string form : {"/H", "/N"}) {
        const auto run = run_deck(dir, deck, form);
        ASSERT_EQ(run.status, 0) << run.err;
        const ResultsReader r = form == "/H" ? ResultsReader::text(test::read_file_text(dir / "job.RST"))
                                              : ResultsReader::binary(test::read_file_bytes(dir / "job.RST"));
        EXPECT_EQ(r.title.substr(0, 13), "Static chain ");
        // Records 3-6: each case's four nodes, three to a record; then per case the 13-record
        // block of each of the three bars; the node list; the reactions.
        ASSERT_EQ(r.records.size(), 4u + 2 * 3 * 13 + 3) << form;
        for (int c = 1; c <= 2; ++c)
            for (int n = 1; n <= 4; ++n) {
                const std::size_t rec = 2 * (c - 1) + (n - 1) / 3;
                const double v = r.records[rec][6 * ((n - 1) % 3)];
                EXPECT_NEAR(v, report_value(report, c, n), 1e-4 * std::abs(v) + 1e-12) << form << c << n;
            }
        for (int c = 1; c <= 2; ++c)
            for (int e = 0; e < 3; ++e) {
                const std::size_t block = 4 + 13 * (3 * (c - 1) + e);
                EXPECT_EQ(r.records[block], (std::array<double, 18>{})) << form;  // blank leading records
                EXPECT_NEAR(r.records[block + 2][2], c, 1e-6) << form << c << e;  // the bar force
                EXPECT_EQ(r.records[block + 3], (std::array<double, 18>{})) << form;
            }
        EXPECT_EQ(r.int_records[82][0], 1);
        EXPECT_NEAR(r.records[83][0], -1.0, 1e-6);
        EXPECT_NEAR(r.records[84][0], -2.0, 1e-6);

        const auto& h = r.header;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(h[i], 1);  // TRUSS
        EXPECT_EQ(h[10], 4);   // node count in full
        EXPECT_EQ(h[12], 1);   // groups
        EXPECT_EQ(h[13], 1);
        EXPECT_EQ(h[14], 1);   // restrained nodes
        EXPECT_EQ(h[16], 0);   // analysis code
        EXPECT_EQ(h[17], 0);
        EXPECT_EQ(h[19], 2);   // load cases
        EXPECT_EQ(h[20], 3);   // elements
        if (form == "/N") continue;  // binary: values 16 and 22 gave their places to full counts
        const int nlc = 2, nf = 0, nn = 4, neqb = h[21];
        const int word32 = 11 * nlc + 1, word29 = word32 + 6 * std::max(nlc, nf);
        const int word20 = std::max(word29, word32 + nf);
        const int p3 = word20 + std::max(nlc, nf) * neqb + 3 * nn;
        EXPECT_EQ(h[27], word32);
        EXPECT_EQ(h[24], word29);
        EXPECT_EQ(h[15], word20);
        EXPECT_EQ(h[25], p3 + 3 * nn + nn / 2 + 1);
    }
}

TEST(ResultsFileJob, AShorterSecondRunLeavesNoStaleRecords) {
    TempDir dir;
    ASSERT_EQ(run_deck(dir, static_chain(5, 3), "/N").status, 0);
    const auto longer = std::filesystem::file_size(dir / "job.RST");
    ASSERT_EQ(run_deck(dir, static_chain(2, 1), "/N").status, 0);
    const ResultsReader r = ResultsReader::binary(test::read_file_bytes(dir / "job.RST"));
    EXPECT_LT(std::filesystem::file_size(dir / "job.RST"), longer);
    ASSERT_EQ(r.records.size(), 3u + 2 * 13);  // three nodes, two bars, the node list, its reactions
    EXPECT_NEAR(r.records.back()[0], -1.0, 1e-6);
}

// Supports that never carry a reaction leave the reaction section empty and a restrained-node
// count of 0; a job without the case loop (modes only, no load cases) keeps its first header.
TEST(ResultsFileJob, HeaderRewriteAndEmptyReactionSection) {
    TempDir dir;
    std::string unloaded = static_chain(2, 1);
    unloaded.replace(unloaded.find("\n3 1 1\n"), 7, "\n3 1 0\n");
    ASSERT_EQ(run_deck(dir, unloaded, "/H").status, 0);
    const ResultsReader r = ResultsReader::text(test::read_file_text(dir / "job.RST"));
    EXPECT_EQ(r.records.size(), 1u + 2 * 13);  // the displacements and the two bar blocks only
    EXPECT_EQ(r.header[14], 0);

    std::string modes = unloaded.substr(0, unloaded.find("SOLVE")) +
                        "SOLVE\n2 0 2 0 0 0 0 0\n3 0 1 0 0 0 0 0\n0 0 0 0 0 0 0 0\nEIGEN\n2 1 0 0 0 0\nSTRES\n0\nEND\n";
    modes.replace(modes.find(" -1 1 0 0 0 0 0\n"), 16, " -1 0 0 1 0 0 0\n");  // no load cases, analysis code 1
    const auto run = run_deck(dir, modes, "/H");
    ASSERT_EQ(run.status, 0) << run.err;
    const ResultsReader m = ResultsReader::text(test::read_file_text(dir / "job.RST"));
    RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    const ModuleStatusBlock s = read_module_status_block(control);
    EXPECT_EQ(m.header[14], s.eigen_page_number);  // not replaced by a restrained-node count
    EXPECT_EQ(m.header[16], 1);
    EXPECT_EQ(m.header[17], 2);  // every mode significant
    ASSERT_EQ(m.records.size(), 5u + 2);  // eigenvalues, then one record of three nodes per mode
    EXPECT_GT(m.records[0][0], m.records[0][1]);
    EXPECT_EQ(m.records[0][2], 0.0);
    EXPECT_NEAR(m.records[5][12], 1.0, 1e-7);  // mode 1 normalised at node 3
}

// A cantilever of 2 along X from node 3 (fixed, at the origin) to node 2, and node 1 one above
// node 3, tied to it along X. Case 1: (5, 0, -3) on node 3 only; case 2: the same and 10 along Z
// at node 2; case 3: 4 along X on node 1, which the tie hands to node 3's held X with 4 about Y.
// The supports take each load put on them as it stands: the reaction is the force the support
// applies, in the report, its totals and the results file alike. A harmonic job (0.5 Hz, the
// member's own mass) does the same.
TEST(ResultsFileJob, LoadsOnSupportsReachTheReactions) {
    const auto deck = [](bool harmonic) {
        return std::string("INPUT\nMensola con carichi sui vincoli\n3 1 3 0 ") + (harmonic ? "2 0 0.5 0" : "0 0 0 0") +
               "\n1 3 1 1 1 1 1 0 0 1 0 0\n2 0 0 0 0 0 0 2 0 0 0 0\n3 1 1 1 1 1 1 0 0 0 0 0\n"
               "BEAM\n2 1 1 0 1 0\n1 2e8 0.3 0 0 " + (harmonic ? "-3" : "0") + "\n1 0 0.01 0 0 1e-4 1e-4 1e-4\n"
               "0 0 0 0\n0 0 0 0\n0 0 0 0\n1 3 2 -3\n"
               "SOLVE\n3 1 5 0 -3 0 0 0\n3 2 5 0 -3 0 0 0\n2 2 0 0 10 0 0 0\n1 3 4 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
               "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    };
    using Row = std::array<double, 6>;
    const std::map<int, Row> want{
        {1, {-5, 0, 3, 0, 0, 0}},
        {2, {-5, 0, -7, 0, 20, 0}},
        {3, {-4, 0, 0, 0, -4, 0}},
    };
    TempDir dir;
    const auto printed = run_deck(dir, deck(false), "");
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string report = *printed.report("job.OUT");
    for (const auto& [c, row] : want) {
        SCOPED_TRACE(c);
        EXPECT_EQ(test::node_table(report, test::reaction_heading(c)), (test::NodeValues{{3, row}}));
        std::ostringstream line;
        line << "  TOT ";
        for (double v : row) line << field_e(v, 12, 4, 'D');
        EXPECT_THAT(report.substr(report.find(test::reaction_heading(c))), ::testing::HasSubstr("\n" + line.str() + "\n"));
    }

    // The file ends with the node list (3 alone) and each case's row of six.
    const auto filed = run_deck(dir, deck(false), "/H");
    ASSERT_EQ(filed.status, 0) << filed.err;
    const ResultsReader r = ResultsReader::text(test::read_file_text(dir / "job.RST"));
    ASSERT_GE(r.records.size(), 4u);
    const std::size_t list = r.records.size() - 4;
    EXPECT_EQ(r.int_records[list][0], 3);
    EXPECT_EQ(r.header[14], 1);
    for (const auto& [c, row] : want)
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(r.records[list + std::size_t(c)][k], row[k], 1e-6) << "case " << c << " component " << k + 1;

    const auto harmonic = run_deck(dir, deck(true), "");
    ASSERT_EQ(harmonic.status, 0) << harmonic.err;
    const std::string dynamic = *harmonic.report("job.OUT");
    EXPECT_EQ(test::node_table(dynamic, test::reaction_heading(1)), (test::NodeValues{{3, want.at(1)}}));
    EXPECT_EQ(test::node_table(dynamic, test::reaction_heading(3)), (test::NodeValues{{3, want.at(3)}}));
}

TEST(ResultsFileJob, InterfaceMode1NamesTheFileKlttape6) {
    TempDir dir;
    const auto run = run_deck(dir, static_chain(2, 1), "/N/V");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "KLTTAPE6"));
    EXPECT_FALSE(std::filesystem::exists(dir / "job.RST"));
    // Header, displacements, two bar blocks of 10 records without the leading two, node list, reactions.
    const ResultsReader r = ResultsReader::binary(test::read_file_bytes(dir / "KLTTAPE6"));
    ASSERT_EQ(r.records.size(), 1u + 2 * 10 + 2);
    EXPECT_NEAR(r.records[1][2], 1.0, 1e-6);   // the first bar's force, in the block's first record
    EXPECT_NEAR(r.records[11][2], 1.0, 1e-6);  // the second bar's
    EXPECT_EQ(r.int_records[21][0], 1);
}

TEST(ResultsFileJob, SpectrumSections) {
    TempDir dir;
    std::string deck = "INPUT\nOscillator\n2 -1 0 0 3 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n2 0 1 1 1 1 1 1 0 0 0 0\n"
                       "TRUSS\n1 1 1\n1 100 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) deck += "0 0 0 0 0 0 0 0\n";
    deck += "1 1 2 1 0 0\nSOLVE\n2 0 2 0 0 0 0 0\n0 0 0 0 0 0 0 0\nEIGEN\n1 1 0 0 0 0\n"
            "2 -1 1 0 0 9.81 0 0 0 0.05 0 0\nSTRES\n0\nEND\n";
    const auto run = run_deck(dir, deck, "/H");
    ASSERT_EQ(run.status, 0) << run.err;
    const ResultsReader r = ResultsReader::text(test::read_file_text(dir / "job.RST"));
    EXPECT_EQ(r.header[16], 3);
    EXPECT_EQ(r.header[17], 1);  // significant modes
    EXPECT_EQ(r.header[18], 1);
    // Eigenvalues (5), the shape, the spectral displacements, the reactions (list, mode, combined),
    // the spectrum data (90 + 1).
    ASSERT_GE(r.records.size(), 5u + 2u + 3u + 91u);
    EXPECT_NEAR(r.records[0][0], 0.02, 1e-7);
    EXPECT_NEAR(r.records[5][6], 1.0, 1e-7);
    EXPECT_NEAR(r.records[6][6], 9.81 * 0.02, 1e-6);
    const std::size_t spectrum = r.records.size() - 91;
    EXPECT_NEAR(r.records[spectrum][0], 0.159154943 / std::sqrt(0.02), 1e-6);  // frequency of mode 1
    EXPECT_NEAR(r.records[spectrum + 5][0], 0.05, 1e-7);                       // damping
    const auto& tail = r.records.back();
    EXPECT_NEAR(tail[1], 1.0, 1e-7);   // DX
    EXPECT_NEAR(tail[4], 9.81, 1e-5);  // scale
    EXPECT_NEAR(tail[6], 2.0, 1e-6);   // total mass X
    EXPECT_NEAR(tail[10], 1.0, 1e-6);  // sum of Meff / Mtot in X
    EXPECT_NEAR(r.records[spectrum - 1][0], 9.81 * 0.02 * 100, 1e-4);  // combined reaction
    EXPECT_NEAR(r.records[spectrum - 2][0], -9.81 * 0.02 * 100, 1e-4);  // reaction of the mode
}

}  // namespace
}  // namespace klt
