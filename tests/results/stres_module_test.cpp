// The results module run on hand-built work files: node tables, reactions, options and files.
#include "results/stres_module.hpp"

#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "results/modal_values.hpp"
#include "results/node_records.hpp"
#include "stres_job.hpp"
#include "support/run_keltrano.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace klt {
namespace {

using test::has_line;

// Plane truss, EA = 1000: node 1 (0,0) pinned, node 2 (4,0) on a spring k = 1000 in Y (a BOUND
// element with the reaction flag), node 3 (0,3) loaded by (8, -12). Bars 1-2, 1-3, 2-3.
// Statics: N12 = 8, N13 = -6, N23 = -10; supports R1 = (-8, 6), spring 6.
// Elongations N L / EA: 0.032, -0.018, -0.05, so u2 = (0.032, -0.006), u3y = -0.018 and
// -0.8 (u3x - 0.032) + 0.6 (-0.018 + 0.006) = -0.05 gives u3x = 0.0855.
// Equations: node 2 X, Y = 1, 2; node 3 X, Y = 3, 4. NEQB 3, two blocks. Case 2 = -0.5 case 1.
ElementStiffnessRecord truss_bar(int a, int b, const test::ModelRecords& m) {
    const double d[3] = {m.x[b - 1] - m.x[a - 1], m.y[b - 1] - m.y[a - 1], m.z[b - 1] - m.z[a - 1]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double ea_l = 1000.0 / length;
    double e[6];
    for (int i = 0; i < 3; ++i) {
        e[i] = -d[i] / length;
        e[i + 3] = d[i] / length;
    }
    ElementStiffnessRecord r;
    r.values.assign(static_cast<std::size_t>(ElementStiffnessRecord::value_count(6)), 0.0);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i <= j; ++i) r.values[static_cast<std::size_t>(j * (j + 1) / 2 + i)] = ea_l * e[i] * e[j];
    for (int node : {a, b})
        for (int f = 1; f <= 3; ++f) {
            const std::int32_t eq = m.equations[static_cast<std::size_t>((f - 1) * 3 + node - 1)];
            r.location.push_back(eq);
            r.dof_codes.push_back(eq > 0 ? 8 * node + f : -(8 * node + f));
        }
    return r;
}

ElementStiffnessRecord spring_on_node_2_y() {
    ElementStiffnessRecord r;
    r.location = {2};
    r.values.assign(10, 0.0);
    r.values[0] = 1000.0;
    r.reaction_flag = 1;
    r.dof_codes = {-(8 * 2 + 2)};
    return r;
}

struct TrussJob {
    test::StresJob job;
    test::ModelRecords model;
    ModuleStatusBlock status;

    explicit TrussJob(const std::string& cards) : job(cards) {
        model.order = {1, 2, 3};
        model.equations.assign(18, 0);
        model.equations[1] = 1;      // node 2 X
        model.equations[2] = 3;      // node 3 X
        model.equations[3 + 1] = 2;  // node 2 Y
        model.equations[3 + 2] = 4;  // node 3 Y
        model.x = {0, 4, 0};
        model.y = {0, 0, 3};
        model.z = {0, 0, 0};
        model.combination.assign(22, 0.0);
        model.solution_blocks = {{0.032, -0.006, 0.0855, -0.016, 0.003, -0.04275}, {-0.018, 0, 0, 0.009, 0, 0}};
        status.node_count = 3;
        status.dof_per_node = 3;
        status.equation_count = 4;
        status.load_case_count = 2;
        status.element_count = 4;
        status.block_size = 3;
        status.block_count = 2;
        status.page_number = 4;
    }

    void write() {
        job.write_control_file(status, model);
        job.write_elements({truss_bar(1, 2, model), truss_bar(1, 3, model), truss_bar(2, 3, model),
                            spring_on_node_2_y()});
    }
};

const std::string node_columns = " Nodo     Spost-X     Spost-Y     Spost-Z    Rotaz-XX    Rotaz-YY    Rotaz-ZZ";
const std::string reaction_columns = " Nodo          FX          FY          FZ          MX          MY          MZ";

TEST(StresModule, DeterminateTrussDisplacementsAndReactionsOpposeTheLoads) {
    TrussJob t("0\n");
    t.write();
    run_stres_module(t.job.job());
    const std::string report = t.job.report();

    EXPECT_TRUE(has_line(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1"));
    EXPECT_TRUE(has_line(report, node_columns));
    EXPECT_TRUE(has_line(report, "    1  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_TRUE(has_line(report, "    2  3.2000D-02 -6.0000D-03  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_TRUE(has_line(report, "    3  8.5500D-02 -1.8000D-02  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_TRUE(has_line(report, "    3 -4.2750D-02  9.0000D-03  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));

    // Reactions: the spring's share is reversed and shows as a support at node 2.
    EXPECT_TRUE(has_line(report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1"));
    EXPECT_TRUE(has_line(report, reaction_columns));
    EXPECT_TRUE(has_line(report, "    1 -0.8000D+01  0.6000D+01"));
    EXPECT_TRUE(has_line(report, "    2              0.6000D+01"));
    EXPECT_TRUE(has_line(report, "  TOT  -0.8000D+01  0.1200D+02  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_TRUE(has_line(report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   2"));
    EXPECT_TRUE(has_line(report, "    1  0.4000D+01 -0.3000D+01"));
    EXPECT_TRUE(has_line(report, "  TOT   0.4000D+01 -0.6000D+01  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));

    // The table layout: heading, blank, columns, blank, rows.
    const auto lines = test::lines_of(report);
    const auto at = std::find(lines.begin(), lines.end(), "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1");
    ASSERT_TRUE(at + 8 < lines.end());
    EXPECT_EQ(*(at + 1), "");
    EXPECT_EQ(*(at + 2), reaction_columns);
    EXPECT_EQ(*(at + 3), "");
    EXPECT_EQ(*(at + 4), "    1 -0.8000D+01  0.6000D+01");
    EXPECT_EQ(*(at + 5), "    2              0.6000D+01");  // node 3 carries none: no row
    EXPECT_EQ(*(at + 6), "");
    // "  TOT " is six columns wide, so the totals stand one column right of the node rows.
    EXPECT_EQ(*(at + 7), "  TOT  -0.8000D+01  0.1200D+02  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00");
    // Pages continue from the saved page number.
    EXPECT_NE(report.find("Pag.   4"), std::string::npos);
    EXPECT_EQ(report.find("Pag.   3"), std::string::npos);

    // Reactions stay on <job>.002 after the cases: record (NLC + c - 1) NN + n.
    auto results = RecordFile::open_direct(t.job.file(".002"), 2, node_record_bytes, FileStatus::old_file);
    const NodeValues r = read_node_record(results, 2, 3, 3);
    EXPECT_NEAR(r[1], 6.0, 1e-12);
}

TEST(StresModule, OptionListsPickCasesAndReactionTablesNeedANonzeroRow) {
    TrussJob t("11 2\n1 2 1\n0\n");
    t.write();
    run_stres_module(t.job.job());
    const std::string report = t.job.report();
    EXPECT_FALSE(has_line(report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1"));
    EXPECT_TRUE(has_line(report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   2"));
    EXPECT_FALSE(has_line(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1"));  // 1 after 2 never matches
    EXPECT_TRUE(has_line(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   2"));
}

TEST(StresModule, ResultsFileFormWritesNoTables) {
    TrussJob t("0\n");
    t.write();
    t.job.words().set_run_option(3, 1);
    run_stres_module(t.job.job());
    const std::string report = t.job.report();
    EXPECT_EQ(report.find("SPOSTAMENTI"), std::string::npos);
    EXPECT_EQ(report.find("REAZIONI"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(t.job.file(".RST")));
    EXPECT_EQ(std::filesystem::file_size(t.job.file(".RST")) % 72, 0u);  // binary records only
}

TEST(StresModule, MissingOrShortWorkFilesAreFatalAndNeverCreated) {
    {
        test::StresJob job("0\n");
        EXPECT_THROW(run_stres_module(job.job()), IoError);
        EXPECT_FALSE(std::filesystem::exists(job.file(".008")));
    }
    {
        TrussJob t("0\n");
        t.write();
        std::filesystem::remove(t.job.file(".010"));
        EXPECT_THROW(run_stres_module(t.job.job()), IoError);
        EXPECT_FALSE(std::filesystem::exists(t.job.file(".010")));
    }
    {
        TrussJob t("0\n");
        t.model.solution_blocks.pop_back();  // the second solution block is missing
        t.write();
        EXPECT_THROW(run_stres_module(t.job.job()), IoError);
    }
}

TEST(StresModule, EndRightAfterTheKeywordIsError6) {
    TrussJob t("END\n");
    t.write();
    try {
        run_stres_module(t.job.job());
        FAIL() << "no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 6);
    }
}

// Modes only (analysis code 1, no load cases) on the truss's equations: mode factors 2 and -4,
// mu 0.01 and 0.0025 (lambda 100 and 400). No element stiffness file is needed.
TEST(StresModule, ModeShapesAndEigenvalueTable) {
    TrussJob t("2 2\n0\n");
    t.status.analysis_code = 1;
    t.status.load_case_count = 0;
    t.status.subspace_size = 2;
    t.status.eigen_page_number = 9;
    t.model.combination.clear();
    t.model.mass_ratio_records = 2;
    t.model.solution_blocks.clear();
    t.job.write_control_file(t.status, t.model);
    test::write_file_bytes(t.job.file(".001"), {});
    {
        auto eigen = RecordFile::open_sequential(t.job.file(".009"), 9, FileStatus::replace);
        for (int b = 0; b < 2; ++b) write_real_record(eigen, std::vector<double>{1.0}, 1);
        std::vector<std::byte> record(12 + 16);
        put_i32(record.data(), 7);
        put_f64(record.data() + 4, 1.0e-6);
        put_f64(record.data() + 12, 0.01);
        put_f64(record.data() + 20, 0.0025);
        eigen.write_bytes(record);
        write_real_record(eigen, std::vector<double>{2.0, -4.0}, 2);
        auto shapes = RecordFile::open_sequential(t.job.file(".003"), 3, FileStatus::replace);
        write_real_record(shapes, std::vector<double>{0.5, 0, 0.25, 0.1, 0.2, 0}, 6);
        write_real_record(shapes, std::vector<double>{-0.1, 0, 0, 0.25, 0, 0}, 6);
    }
    run_stres_module(t.job.job());
    const std::string report = t.job.report();
    EXPECT_TRUE(has_line(report, "TABELLA DEGLI AUTOVALORI - ITERAZIONE No.  7 - TOLLERANZA = 0.1000D-05"));
    EXPECT_TRUE(has_line(report, "Modo     Autovalore     Pulsazione      Frequenza        Periodo"));
    EXPECT_TRUE(has_line(report, "   1    1.00000D+02    1.00000D+01    1.59155D+00    6.28319D-01"));
    EXPECT_TRUE(has_line(report, "   2    4.00000D+02    2.00000D+01    3.18310D+00    3.14159D-01"));
    EXPECT_FALSE(has_line(report, "TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  1 - (FREQ.=    1.59 HZ)"));
    EXPECT_TRUE(has_line(report, "TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  2 - (FREQ.=    3.18 HZ)"));
    // Mode 2 normalised: shape (0.1, 0.2, 0, 0.25) times -4.
    EXPECT_TRUE(has_line(report, "    2 -4.0000D-01 -8.0000D-01  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_TRUE(has_line(report, "    3  0.0000D+00 -1.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00"));
    EXPECT_NE(report.find("Pag.   9"), std::string::npos);
    EXPECT_EQ(report.find("REAZIONI"), std::string::npos);
}

}  // namespace
}  // namespace klt

namespace klt {
namespace {

// The program started at "STRES" on the stored work files of the truss, as the job dialog's
// repetition of the results does; without the job control file it stops with the I/O error.
TEST(StresJob, RestartAtStresReadsTheStoredWorkFiles) {
    TrussJob t("");
    t.write();
    const std::filesystem::path folder = t.job.file(".008").parent_path();
    test::write_file_text(folder / "JOB.DAT", "INPUT\nnot read\nSTRES\n11 1\n0\nEND\n");
    const auto run = test::run_keltrano({"STRES,JOB.DAT,JOB"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto report = run.report("JOB.OUT");
    ASSERT_TRUE(report);
    EXPECT_TRUE(has_line(*report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1"));
    EXPECT_TRUE(has_line(*report, "    1 -0.8000D+01  0.6000D+01"));
    EXPECT_FALSE(has_line(*report, "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   2"));

    std::filesystem::remove(folder / "JOB.008");
    const auto failed = test::run_keltrano({"STRES,JOB.DAT,JOB"}, folder);
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("JOB.008"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "JOB.008"));
}

}  // namespace
}  // namespace klt
