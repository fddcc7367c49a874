// Whole SOLID jobs (INPUT, SOLID, SOLVE, STRES) checked against closed forms, read from the report.
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"
#include "support/work_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace klt
