// EIGEN jobs on the work files SOLVE leaves for an eigenproblem: spring chains against closed forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/error_report.hpp"
#include "job/fields.hpp"
#include "job/module_table.hpp"
#include "platform/record_file.hpp"
#include "solver/dense_pencil.hpp"
#include "solver/eigen_module.hpp"
#include "solver/factored_model.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Written to the status block as SOLVE's page, so a test can see that EIGEN leaves this number
// alone and puts its own page above it.
constexpr int solved_page_number = 3;

// A model as SOLVE leaves it for the eigenproblem: stiffness, diagonal mass and block layout.
struct SolvedModel {
    // Full symmetric matrix: both triangles are filled, although the writers below read just the
    // diagonal and the upper part.
    testing::Dense k;
    std::vector<double> mass;
    // Indexed by mass, counted from the support; the value is the row of that mass in k. It turns
    // a position along the chain into an equation when shapes are compared.
    std::vector<int> equation_of_mass;  // 0-based
    int block_size = 1;
    int analysis_code = 1;
    int load_cases = 0;
    double element_file_scale = 1.0;  // not 1: an element file of another stiffness than the store's

    int equations() const { return k.n; }
    // Division rounded up: 40 equations in blocks of 7 give 39 / 7 + 1 = 6. Needs at least one
    // equation.
    int blocks() const { return (k.n - 1) / block_size + 1; }
};

// Fixed-free chain of n springs k and masses m, numbered in reversed runs of `run` masses so
// that neighbours lie up to 2·run - 1 equations apart (run 1: natural order).
SolvedModel chain(int n, double k, double m, int run, int block_size)
{
    // The members left out here keep their defaults: analysis code 1, no load cases, element file
    // scale 1.
    SolvedModel model{testing::Dense(n), std::vector<double>(std::size_t(n), m), std::vector<int>(std::size_t(n)),
                      block_size};
    // With run 6, masses 0 to 5 take equations 5 to 0 and masses 6 to 11 take 11 to 6. Masses 5
    // and 6 are neighbours but get equations 0 and 11, which is 2·6 - 1 apart. The min cuts the
    // last run: of 40 masses, 36 to 39 take 39 to 36.
    for (int first = 0; first < n; first += run) {
        const int size = std::min(run, n - first);
        for (int i = 0; i < size; ++i) model.equation_of_mass[first + i] = first + size - 1 - i;
    }
    const testing::Dense natural = testing::chain_stiffness(n, k);
    // Rows and columns are permuted alike, so the matrix stays symmetric and its frequencies are
    // those of the natural order; what changes is the band.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) model.k(model.equation_of_mass[i], model.equation_of_mass[j]) = natural(i, j);
    return model;
}

// omega_r = 2·sqrt(k/m)·sin((2r - 1)·pi / (2·(2n + 1))), r from 1.
double chain_omega(int n, double k, double m, int r)
{
    // For n = 2, k = 100, m = 1 and r = 1 this is 20·sin(pi/10) = 6.18034, the first pulsation in
    // the results table tested below.
    return 2.0 * std::sqrt(k / m) * std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
}

// Job control file (header, model records, mass ratio records), mass diagonal records, store.
void write_solved_model(const TempDir& dir, const SolvedModel& model)
{
    const int neq = model.equations();
    const int neqb = model.block_size;
    // The diagonal counts towards the band: neighbours at most 11 equations apart give 12.
    const int band = testing::half_band(model.k);
    ModuleStatusBlock status;
    status.node_count = neq;
    status.max_bandwidth = band;
    status.analysis_code = model.analysis_code;
    status.equation_count = neq;
    status.load_case_count = model.load_cases;
    status.block_size = neqb;
    status.block_count = model.blocks();
    status.page_number = solved_page_number;
    status.element_count = neq;  // and one per coupling, below
    // Must agree with the number of records written to job.010 below, which uses the same test for
    // a coupling. A chain of 2 gives 2 + 1 = 3, a chain of 40 gives 40 + 39 = 79.
    for (int i = 0; i < neq; ++i)
        for (int j = i + 1; j < neq; ++j) status.element_count += model.k(i, j) != 0.0;
    // Counts the equations that carry mass; it becomes 0 in the error case without mass.
    status.mass_order() = int(std::count_if(model.mass.begin(), model.mass.end(), [](double m) { return m != 0.0; }));

    // Each record has the full block length, and rows past the last equation stay zero. With 40
    // equations in blocks of 7, block 5 starts at equation 35, fills five rows and leaves two at
    // 0.
    auto block_record = [&](int b, auto value) {
        std::vector<double> record(std::size_t(neqb), 0.0);
        for (int r = 0; r < neqb && b * neqb + r < neq; ++r) record[r] = value(b * neqb + r);
        return record;
    };
    {
        RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::replace);
        write_work_file_header(control, JobControlRecord{"INPUT", "job.DAT", "job.OUT", {}}, status);
        const std::int32_t model_word = 0;
        // The numbering carries on from the header records. Records without a part in these tests
        // hold a single zero word, which keeps the later ones at their place in the sequence;
        // record 5 is written in full.
        for (int record = 4; record <= 10; ++record) {
            if (record != 5) {
                control.write(std::span(&model_word, 1));
                continue;
            }
            // Freedoms 1-3 of the node equation table: node n moves along X as equation n.
            std::vector<std::int32_t> equations(std::size_t(3 * neq), 0);
            // Equation numbers are 1-based, and 0 is left for the freedoms along Y and Z, which
            // have no equation. For two nodes the table reads 1 2 0 0 0 0.
            for (int n = 0; n < neq; ++n) equations[std::size_t(n)] = n + 1;
            control.write(std::span<const std::int32_t>(equations));
        }
        if (model.load_cases > 0) control.write_repeated(0.0, std::size_t(11 * model.load_cases));
        // The ratio of mass to diagonal stiffness ranks the candidates for base equations. With k
        // = 100 and m = 1 an inner mass has 1/200 and the free end, held by one spring, 1/100, so
        // the end ranks first. A static model gets no such records.
        if (model.analysis_code != 0)
            for (int b = 0; b < model.blocks(); ++b)
                control.write(std::span<const double>(
                    block_record(b, [&](int e) { return model.mass[e] / model.k(e, e); })));
    }
    // The mass records open this file, one per block, and the modes are read back from behind
    // them. After a static analysis the file is not created at all.
    if (model.analysis_code != 0) {
        RecordFile results = RecordFile::open_sequential(dir / "job.009", 9, FileStatus::replace);
        for (int b = 0; b < model.blocks(); ++b)
            results.write(std::span<const double>(block_record(b, [&](int e) { return model.mass[e]; })));
    }
    // The element stiffness file the count after the iteration assembles K from: a one-freedom
    // element per diagonal, a two-freedom element per coupling.
    {
        RecordFile elements = RecordFile::open_sequential(dir / "job.010", 10, FileStatus::replace);
        // Takes 1-based equation numbers and the upper triangle of the stiffness; whatever the
        // record holds beyond that is filled with zeros.
        auto element = [&](std::vector<std::int32_t> location, std::vector<double> upper) {
            ElementStiffnessRecord r;
            r.values = std::move(upper);
            r.values.resize(std::size_t(ElementStiffnessRecord::value_count(int(location.size()))), 0.0);
            for (const std::int32_t e : location) r.dof_codes.push_back(e * 8 + 1);
            // Moved last, because the record size and the freedom codes above are still worked out
            // from location.
            r.location = std::move(location);
            write_stiffness_record(elements, r);
        };
        for (int i = 0; i < neq; ++i) {
            const double f = model.element_file_scale;
            element({i + 1}, {f * model.k(i, i)});
            // The coupling element has zeros on its diagonal, since the one-freedom elements
            // already carry it in full. For the two-mass chain, {200}, {0, -100, 0} and {100} add
            // up to K; anything on the diagonal here would be counted twice.
            for (int j = i + 1; j < neq; ++j)
                if (model.k(i, j) != 0.0) element({i + 1, j + 1}, {0.0, f * model.k(i, j), 0.0});
        }
    }
    // Factored from the unscaled matrix, so element_file_scale makes job.010 disagree with this
    // store and touches nothing else.
    MemoryPageFile store;
    testing::factor_into_store(model.k, band, neqb, store);
    test::write_file_bytes(dir / "job.004", store.image());
}

ModuleTable eigen_only()
{
    // With EIGEN as the sole module, the job depends on the files written above and not on a run
    // of INPUT or SOLVE.
    ModuleTable modules;
    modules.add(eigen_command, run_eigen_module);
    return modules;
}

test::RunResult run_eigen(const TempDir& dir, const std::string& cards)
{
    // The first EIGEN line and the closing END are supplied here, so cards must end with a
    // newline. It may contain another EIGEN line, as the restart test does.
    test::write_file_text(dir / "job.dat", "EIGEN\n" + cards + "END\n");
    return test::run_in_process({"eigen,job.dat,job", "/T"}, dir.path(), eigen_only());  // with the screen
}

struct EigenFiles {
    // Status comes from job.008, modes from job.009 and shapes from job.003. The shapes are stored
    // unscaled; multiplying by the mode's factor brings the largest component to +1.
    ModuleStatusBlock status;
    StoredModes modes;
    std::vector<std::vector<double>> shape_records;  // per block, NEQB·NFREQ values
};

EigenFiles read_eigen_files(const TempDir& dir, const SolvedModel& model, int frequencies)
{
    EigenFiles files;
    RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    // Read first, because the analysis code decides below whether job.009 has one more record
    // after the modes.
    files.status = read_module_status_block(control);
    RecordFile results = RecordFile::open_sequential(dir / "job.009", 9, FileStatus::old_file);
    // Steps over the mass diagonal, one record per block, to reach the modes.
    results.skip_records(model.blocks());
    files.modes = read_stored_modes(results, frequencies);
    // These checks are EXPECT and not ASSERT because a function that returns a value cannot use
    // the fatal GoogleTest macros.
    if (files.status.analysis_code == 3) {  // the modal data block of the spectrum step ends the file
        EXPECT_EQ(results.next_record_length(), 14656);
        results.skip_record();
    }
    // Nothing may follow, so a restart that appended a second set of modes would show up here.
    EXPECT_TRUE(results.at_end());
    RecordFile shapes = RecordFile::open_sequential(dir / "job.003", 3, FileStatus::old_file);
    for (int b = 0; b < model.blocks(); ++b) {
        // Length in bytes: blocks of 7 equations with 4 frequencies give 8·7·4 = 224. The last
        // block is as long as the others even when it is partly filled.
        EXPECT_EQ(shapes.next_record_length(), 8 * model.block_size * frequencies);
        files.shape_records.emplace_back(std::size_t(model.block_size * frequencies));
        shapes.read(std::span(files.shape_records.back()));
    }
    EXPECT_TRUE(shapes.at_end());
    return files;
}

// Normalised shape of mode m (0-based) at equation e (0-based).
double normalised_shape(const EigenFiles& files, const SolvedModel& model, int m, int e)
{
    // Inside a block the values run mode by mode. With blocks of 7, equation 37 of mode 1 is in
    // record 5 at index 1·7 + 2 = 9.
    const auto& record = files.shape_records[std::size_t(e / model.block_size)];
    return record[std::size_t(m * model.block_size + e % model.block_size)] * files.modes.mode_factors[m];
}

std::string report_of(const test::RunResult& run)
{
    // A job that left no report gives an empty string, so a HasSubstr check fails with a readable
    // message instead of reading an empty optional. A Not(HasSubstr) check would pass on it and
    // needs a positive check beside it.
    const auto report = run.report("job.OUT");
    return report ? *report : std::string();
}

TEST(EigenJob, TwoMassChainSolvesTheWholeProblemInOneIteration)
{
    TempDir dir;
    const SolvedModel model = chain(2, 100.0, 1.0, 1, 2);
    write_solved_model(dir, model);
    // Two frequencies with print code 1. The zeros select the defaults that the report check below
    // spells out, such as 50 iterations and a tolerance of 0.01.
    const auto run = run_eigen(dir, " 2 1 0 0 0 0\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const EigenFiles files = read_eigen_files(dir, model, 2);
    // Two base vectors span the whole two-equation model, so the first projection is already
    // exact.
    EXPECT_EQ(files.modes.iterations, 1);
    EXPECT_EQ(files.modes.measure, 0.0);
    ASSERT_EQ(files.modes.mu.size(), 2u);
    // mu is the reciprocal of the eigenvalue: 1 / 38.1966 = 0.02618 and 1 / 261.803 = 0.00382. The
    // lowest frequency therefore has the largest mu and comes first.
    EXPECT_NEAR(files.modes.mu[0], 0.0261803399, 1e-10);
    EXPECT_NEAR(files.modes.mu[1], 0.0038196601, 1e-10);
    // Shapes (golden ratio) normalised to +1 at their largest component.
    const double phi = (std::sqrt(5.0) - 1.0) / 2.0;
    EXPECT_NEAR(normalised_shape(files, model, 0, 0), phi, 1e-12);
    EXPECT_NEAR(normalised_shape(files, model, 0, 1), 1.0, 1e-15);
    EXPECT_NEAR(normalised_shape(files, model, 1, 0), 1.0, 1e-15);
    EXPECT_NEAR(normalised_shape(files, model, 1, 1), -phi, 1e-12);

    EXPECT_EQ(files.status.subspace_size, 2);
    EXPECT_EQ(files.status.group_count, 1);
    EXPECT_EQ(files.status.analysis_code, 1);
    EXPECT_EQ(files.status.page_number, solved_page_number);
    EXPECT_GT(files.status.eigen_page_number, solved_page_number);

    // Equation 2 leads the base list because its mass ratio, 1/100, is twice the 1/200 of equation
    // 1.
    EXPECT_THAT(report_of(run), HasSubstr("SOLUZIONE PROBLEMA AD AUTOVALORI - Metodo 'Subspace Iteration'\n\n"
                                          "Numero di Frequenze    =    2\n"
                                          "Codice di Stampa       =    1\n"
                                          "Equaz. Base Assegnate  =    0\n"
                                          "Numero Iterazioni Max  =   50\n"
                                          "Dimensione Sottospazio =    2\n"
                                          "Tolleranza             = 0.10000D-01\n\n\n\n"
                                          "E q u a z i o n i   B a s e :\n\n"
                                          "      2\n"
                                          "      1\n"));
    // The eigenvalue table goes to the screen only.
    const std::string heading = "TABELLA DEGLI AUTOVALORI - ITERAZIONE NO.  1 - TOLLERANZA = 0.0000D+00";
    EXPECT_THAT(run.out, HasSubstr(heading));
    EXPECT_THAT(report_of(run), Not(HasSubstr("TABELLA")));
    // The expected row is built with the same field functions and widths as the job's own output:
    // eigenvalue, pulsation, frequency omega / 2 pi and period 2 pi / omega.
    const double lambda = 1.0 / 0.02618033988749895, omega = std::sqrt(lambda);
    const std::string row = field_i(1, 4) + field_e(lambda, 15, 5, 'D', true) + field_e(omega, 15, 5, 'D', true) +
                            field_e(omega / (2 * std::numbers::pi), 15, 5, 'D', true) +
                            field_e(2 * std::numbers::pi / omega, 15, 5, 'D', true);
    EXPECT_THAT(run.out, HasSubstr("Modo     Autovalore     Pulsazione      Frequenza        Periodo"));
    EXPECT_THAT(run.out, HasSubstr(row));
    // Print code 1 leaves out the Jacobi sweeps; the restart test uses code 2 and expects them.
    EXPECT_THAT(run.out, Not(HasSubstr("ITERAZIONE DI JACOBI")));
}

// How the equations are numbered and cut into blocks. Neither changes the chain itself, so each
// layout is held to the same closed form.
struct ChainLayout {
    int run;
    int block_size;
};

class FortyMassChain : public ::testing::TestWithParam<ChainLayout> {};

TEST_P(FortyMassChain, FourFrequenciesMatchTheClosedForm)
{
    constexpr int n = 40, frequencies = 4;
    constexpr double k = 100.0, m = 2.0;
    TempDir dir;
    const SolvedModel model = chain(n, k, m, GetParam().run, GetParam().block_size);
    write_solved_model(dir, model);
    const auto run = run_eigen(dir, " 4 0 0 0 0 1.0e-12\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const EigenFiles files = read_eigen_files(dir, model, frequencies);
    // Four frequencies out of 40 equations: the subspace is smaller than the model, so one
    // projection cannot be enough for this tolerance.
    EXPECT_GE(files.modes.iterations, 2);
    EXPECT_LE(files.modes.measure, 1e-12);
    EXPECT_EQ(files.status.subspace_size, frequencies);
    for (int r = 1; r <= frequencies; ++r) {
        const double omega = chain_omega(n, k, m, r);
        EXPECT_NEAR(1.0 / std::sqrt(files.modes.mu[r - 1]), omega, 1e-8) << "mode " << r;
        // sin(i·theta) along the chain. Its largest magnitude may occur twice with opposite signs,
        // so the sign is taken from the file, which must show +1 at one of them.
        const double theta = (2 * r - 1) * std::numbers::pi / (2 * n + 1);
        double largest = 0.0;
        // May stay below 1, as no mass need sit on the crest of the sine. In mode 1 the last mass
        // is nearest, with sin(40·pi/81) = 0.9998, so the closed form has to be divided by it
        // before comparing.
        for (int i = 1; i <= n; ++i) largest = std::max(largest, std::abs(std::sin(i * theta)));
        // The mass next to the support has sin(theta) > 0 in all four modes, theta being at most
        // 7·pi/81, so the sign of its stored value is the sign of the whole shape.
        const double sign = normalised_shape(files, model, r - 1, model.equation_of_mass[0]) > 0 ? 1.0 : -1.0;
        // Starts below any value of a normalised shape, whose components lie between -1 and 1.
        double top = -2.0;
        for (int i = 0; i < n; ++i) {
            const double value = normalised_shape(files, model, r - 1, model.equation_of_mass[i]);
            // The tolerance is wider than for omega because an error in a shape enters its
            // eigenvalue squared, so shapes converge more slowly than frequencies.
            EXPECT_NEAR(value, sign * std::sin((i + 1) * theta) / largest, 1e-5) << "mode " << r << " mass " << i;
            top = std::max(top, value);
        }
        // The largest component times its own factor: 1 to the last bit or two.
        EXPECT_DOUBLE_EQ(top, 1.0) << "mode " << r;
    }
    // Rows past the last equation are zero.
    const auto& last = files.shape_records.back();
    // Has rows to check just in the layout with blocks of 7, where the last block begins at
    // equation 35 and rows 5 and 6 are spare. Blocks of 40 and of 5 are filled to the end, and the
    // inner loop does not run.
    for (int mode = 0; mode < frequencies; ++mode)
        for (int r = n - (model.blocks() - 1) * model.block_size; r < model.block_size; ++r)
            EXPECT_EQ(last[std::size_t(mode * model.block_size + r)], 0.0);

    EXPECT_THAT(run.out, HasSubstr("Iterazione Sottospazio n.  2"));
    EXPECT_THAT(run.out, HasSubstr("Estrazione Modale Completata!"));
}

INSTANTIATE_TEST_SUITE_P(, FortyMassChain,
                         ::testing::Values(ChainLayout{1, 40},   // one block
                                           ChainLayout{1, 7},    // six blocks, the last short
                                           ChainLayout{6, 5}));  // band 12 over three blocks

TEST(EigenJob, GivenBaseEquationsLeadTheBaseListInCardOrder)
{
    TempDir dir;
    // All masses but the last have the ratio 1/200, which makes the tie rule visible in the list.
    const SolvedModel model = chain(40, 100.0, 1.0, 1, 40);
    write_solved_model(dir, model);
    const auto run = run_eigen(dir, " 4 0 0 3 0 1.0e-10\n 12 7 30\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Given 12, 7, 30; then the largest ratio (the free end, 40) and the ties in equation order.
    EXPECT_THAT(report_of(run), HasSubstr("Equaz. Base Assegnate  =    3\n"));
    // Twelve equations printed down columns of ten, so the eleventh and twelfth, 8 and 9, stand
    // beside 12 and 7. The ties run 1 to 6 and then 8, because 7 was already given on the card.
    EXPECT_THAT(report_of(run), HasSubstr("E q u a z i o n i   B a s e :\n\n"
                                          "     12      8\n"
                                          "      7      9\n"
                                          "     30\n"
                                          "     40\n"
                                          "      1\n"
                                          "      2\n"
                                          "      3\n"
                                          "      4\n"
                                          "      5\n"
                                          "      6\n"));
    const EigenFiles files = read_eigen_files(dir, model, 4);
    // The given equations change the starting vectors, not the result: the first frequency still
    // has to match the closed form.
    EXPECT_NEAR(1.0 / std::sqrt(files.modes.mu[0]), chain_omega(40, 100.0, 1.0, 1), 1e-8);
}

TEST(EigenJob, RestartKeepsTheStoredModesAndAsksForTheSpectrum)
{
    TempDir dir;
    const SolvedModel model = chain(2, 100.0, 1.0, 1, 2);
    write_solved_model(dir, model);
    // The first EIGEN solves for two frequencies. The second has -1 in place of their number,
    // which keeps the stored modes; the cards after it belong to the spectrum step, and the
    // analysis code ends up as 3.
    const auto run = run_eigen(dir, " 2 2 0 0 0 0\nEIGEN\n -1 0 0 20\n 1 2\n 3 4\n 2 -1 1 0 0 1 0 0 0 0 0 0\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Print code 2 shows the projected matrices of every Jacobi sweep.
    EXPECT_THAT(run.out, HasSubstr("ITERAZIONE DI JACOBI N.  1"));
    EXPECT_THAT(run.out, HasSubstr("Matrice di Massa Proiezione"));
    const EigenFiles files = read_eigen_files(dir, model, 2);
    EXPECT_EQ(files.status.analysis_code, 3);
    EXPECT_EQ(files.status.subspace_size, 2);
    EXPECT_NEAR(files.modes.mu[0], 0.0261803399, 1e-10);
    // A subspace of the whole model is certified by one count above its last value; the restart
    // neither iterates nor counts.
    const std::string report = report_of(run);
    const std::string line = "Controllo Sturm - Numero Autovalori Minori di";
    // Has to stop the test: if the line were absent, npos + 1 would wrap to 0, the search below
    // would find nothing either, and the check for a single count would pass.
    ASSERT_NE(report.find(line), std::string::npos);
    EXPECT_EQ(report.find(line, report.find(line) + 1), std::string::npos);
}

// One faulty input: the cards and the model's analysis code and mass vary, while code picks the
// error line expected in the report.
struct ErrorCase {
    const char* name;
    std::string cards;
    int analysis_code;
    double mass;
    int code;
};

TEST(EigenJob, StopsWithTheErrorOfTheCase)
{
    // The model has two equations, so 0 and 3 are the nearest numbers outside the valid range.
    // Where the base equation card is missing, the reader meets END in its place.
    const ErrorCase cases[] = {
        {"after a static SOLVE", " 2 0 0 0 0 0\n", 0, 1.0, 60},
        {"without mass", " 2 0 0 0 0 0\n", 1, 0.0, 60},
        {"base equation given twice", " 2 0 0 2 0 0\n 1 1\n", 1, 1.0, 43},
        {"base equation 0", " 2 0 0 1 0 0\n 0\n", 1, 1.0, 43},
        {"base equation past the last", " 2 0 0 1 0 0\n 3\n", 1, 1.0, 43},
        {"base equation card missing", " 2 0 0 1 0 0\n", 1, 1.0, 6},
        {"control card not a number", " x\n", 1, 1.0, 6},
    };
    for (const ErrorCase& c : cases) {
        // A new directory for each case, so that a report left by the previous one cannot satisfy
        // the check.
        TempDir dir;
        SolvedModel model = chain(2, 100.0, 1.0, 1, 2);
        model.analysis_code = c.analysis_code;
        std::fill(model.mass.begin(), model.mass.end(), c.mass);
        write_solved_model(dir, model);
        const auto run = run_eigen(dir, c.cards);
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_THAT(report_of(run), HasSubstr(solver_error_report_line(c.code))) << c.name;
    }
}

TEST(EigenJob, EigenvaluesStillMissingAfterTheRecoveryStopWithCode45)
{
    // The count reads an element file a hundred times softer than the factored stiffness: far more
    // eigenvalues lie below any shift than any subspace of the iteration can hold, and the rounds
    // settle without finding them.
    TempDir dir;
    SolvedModel model = chain(40, 100.0, 1.0, 1, 40);
    // The fourth eigenvalue of the factored chain is (20·sin(7·pi/162))² = 7.33, while the
    // softened chain has all 40 of its own below 4·k/m = 4. A count at or above 7.33 therefore
    // finds 40, ten times the frequencies asked for.
    model.element_file_scale = 0.01;
    write_solved_model(dir, model);
    const auto run = run_eigen(dir, " 4 0 0 0 0 1e-6\n");
    EXPECT_EQ(run.status, 45);
    const std::string report = report_of(run);
    // Rules out the other way to stop: the rounds must settle, not run out of iterations.
    EXPECT_THAT(report, Not(HasSubstr("Iterazioni Esaurite")));
    // The line names a shift that was counted, and how many eigenvalues the subspace lacks below it.
    const std::string label = "ATTENZIONE! - Mancano";
    const auto at = report.find(label);
    ASSERT_NE(at, std::string::npos);
    // After the label come a count 5 wide and 21 characters of text, then the shift in a field of
    // 14. The field is cut out with its blanks, so it must match the Sturm line below character
    // for character.
    const std::string shift = report.substr(at + label.size() + 5 + 21, 14);
    EXPECT_THAT(report, HasSubstr("Controllo Sturm - Numero Autovalori Minori di" + shift + " ="));
    EXPECT_THAT(report, HasSubstr("\nAumentare la Dimensione Sottospazio o Dare Equazioni Base sul Moto Mancante\n"));
    EXPECT_THAT(report, HasSubstr(solver_error_report_line(45)));
    EXPECT_THAT(run.out, HasSubstr("ATTENZIONE! - Mancano"));  // and on the screen
}

// ---- Whole jobs: INPUT, TRUSS, SOLVE and EIGEN on a chain of truss bars with nodal masses.

struct ChainDeck {
    // Describes one deck; the defaults give the two-mass chain of the golden ratio tests, and a
    // test names just the members it changes.
    int masses = 2;
    double k = 100.0;  // E·A/L of each bar (L = 1, A = 1)
    double m = 1.0;
    bool interleaved = false;  // neighbours far apart in node numbering: a wide band
    int input_subspace = 0;    // the INPUT card's subspace size, which shrinks the blocks
    // 0 makes a static deck, which also gets one load case and the card for it.
    int analysis_code = 1;
    std::string eigen_cards = " 2 1 0 0 0 0\n";
    bool results = false;  // a STRES run after EIGEN
};

// Support node 1 at X = 0; mass i (1-based) at X = i, free along X only.
std::string chain_deck(const ChainDeck& c)
{
    const int n = c.masses;
    // Interleaved, odd masses take nodes upwards from 2 and even masses downwards from n + 1. With
    // 40 masses, 1 and 2 land on nodes 2 and 41, and the chain closes in the middle with 39 on
    // node 21 and 40 on node 22.
    auto node_of = [&](int i) { return c.interleaved ? 1 + (i % 2 == 1 ? (i + 1) / 2 : n + 1 - i / 2) : i + 1; };
    // The inverse of node_of, needed because the node cards go in node order while X is the number
    // of the mass. The size n + 2 makes index n + 1, the last node, valid.
    std::vector<int> mass_at_node(std::size_t(n + 2), 0);
    for (int i = 1; i <= n; ++i) mass_at_node[std::size_t(node_of(i))] = i;
    const int load_cases = c.analysis_code == 0 ? 1 : 0;

    std::string deck = "INPUT\nSpring chain\n" + std::to_string(n + 1) + " -1 " + std::to_string(load_cases) +
                       " 0 " + std::to_string(c.analysis_code) + " " + std::to_string(c.input_subspace) + " 0 0\n";
    deck += "1 1 1 1 1 1 1 0 0 0 0 0\n";
    for (int node = 2; node <= n + 1; ++node)
        deck += std::to_string(node) + " 0 1 1 1 1 1 " + std::to_string(mass_at_node[std::size_t(node)]) + " 0 0 0 0\n";
    deck += "TRUSS\n1 " + std::to_string(n) + " 1\n1 " + std::to_string(c.k) + " 0 1 0 0 0\n";
    for (int card = 0; card < 4; ++card) deck += "0 0 0 0 0 0 0 0\n";
    // Bar i joins mass i - 1 to mass i, and bar 1 starts at the support, node 1. The ends are 1
    // apart in X under either numbering, so E on the material card is the spring constant itself.
    for (int i = 1; i <= n; ++i)
        deck += std::to_string(i) + " " + std::to_string(i == 1 ? 1 : node_of(i - 1)) + " " +
                std::to_string(node_of(i)) + " 1 0 0\n";
    deck += "SOLVE\n";
    // Each mass is placed on its node along X; the card of zeros after the loop closes the list.
    for (int i = 1; i <= n; ++i) deck += std::to_string(node_of(i)) + " 0 " + std::to_string(c.m) + " 0 0 0 0 0\n";
    deck += "0 0 0 0 0 0 0 0\n";
    if (load_cases > 0) deck += "1 0 0 0 0 0 0 0\n";
    return deck + "EIGEN\n" + c.eigen_cards + (c.results ? "STRES\n0\n" : "") + "END\n";
}

struct DeckRun {
    test::RunResult run;
    ModuleStatusBlock status;
    StoredModes modes;
};

DeckRun run_chain_deck(const TempDir& dir, const ChainDeck& c, int frequencies)
{
    test::write_file_text(dir / "chain.dat", chain_deck(c));
    DeckRun result{test::run_keltrano({",chain.dat,chain"}, dir.path()), {}, {}};
    // A failed job may not have left its work files, so they are not opened. The caller checks the
    // status first and can then print the job's output.
    if (result.run.status != 0) return result;
    RecordFile control = RecordFile::open_sequential(dir / "chain.008", 8, FileStatus::old_file);
    result.status = read_module_status_block(control);
    RecordFile results = RecordFile::open_sequential(dir / "chain.009", 9, FileStatus::old_file);
    // The number of mass records is taken from the status block, since here the job chooses the
    // block size and not the test.
    results.skip_records(result.status.block_count);
    result.modes = read_stored_modes(results, frequencies);
    return result;
}

TEST(EigenDeck, TwoMassChainGivesTheGoldenRatioEigenvalues)
{
    TempDir dir;
    // The same chain as the first EigenJob test, this time with work files made by INPUT, TRUSS
    // and SOLVE, so both routes must give the same mu and base list.
    const DeckRun r = run_chain_deck(dir, ChainDeck{}, 2);
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.modes.iterations, 1);
    EXPECT_NEAR(r.modes.mu[0], 0.0261803399, 1e-10);
    EXPECT_NEAR(r.modes.mu[1], 0.0038196601, 1e-10);
    const std::string report = *r.run.report("chain.OUT");
    EXPECT_THAT(report, HasSubstr("Dimensione Sottospazio =    2\nTolleranza             = 0.10000D-01\n"));
    EXPECT_THAT(report, HasSubstr("E q u a z i o n i   B a s e :\n\n      2\n      1\n"));
}

TEST(EigenDeck, ResultsShowTheEigenvalueTableAndTheNormalisedShapes)
{
    TempDir dir;
    const DeckRun r = run_chain_deck(dir, ChainDeck{.results = true}, 2);
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    const std::string report = *r.run.report("chain.OUT");
    // This table is in the report because STRES ran; its heading has "No." where the one EIGEN
    // sends to the screen has "NO.".
    EXPECT_THAT(report, HasSubstr("TABELLA DEGLI AUTOVALORI - ITERAZIONE No.  1 - TOLLERANZA = 0.0000D+00\n\n"
                                  "Modo     Autovalore     Pulsazione      Frequenza        Periodo\n\n"
                                  "   1    3.81966D+01    6.18034D+00    9.83632D-01    1.01664D+00\n"
                                  "   2    2.61803D+02    1.61803D+01    2.57518D+00    3.88322D-01\n"));
    // Shapes (golden ratio) with +1 at the largest component; node 1 is the support.
    const std::string zeros = "  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n";
    EXPECT_THAT(report, HasSubstr("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  1 - (FREQ.=    0.98 HZ)"));
    EXPECT_THAT(report, HasSubstr("    2  6.1803D-01" + zeros + "    3  1.0000D+00" + zeros));
    EXPECT_THAT(report, HasSubstr("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  2 - (FREQ.=    2.58 HZ)"));
    EXPECT_THAT(report, HasSubstr("    2  1.0000D+00" + zeros + "    3 -6.1803D-01" + zeros));
}

TEST(EigenDeck, FortyMassChainMatchesTheClosedFormInOneBlockAndAcrossBlocks)
{
    constexpr int n = 40, frequencies = 4;
    for (const bool interleaved : {false, true}) {
        TempDir dir;
        // The larger subspace on the INPUT card makes the blocks smaller. Together with neighbours
        // up to 39 nodes apart this forces the coupling across blocks that the next checks
        // confirm.
        ChainDeck c{.masses = n, .k = 100.0, .m = 2.0, .interleaved = interleaved,
                    .input_subspace = interleaved ? 98 : 12, .eigen_cards = " 4 0 0 0 0 1.0e-12\n"};
        const DeckRun r = run_chain_deck(dir, c, frequencies);
        ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        if (interleaved) {
            // The band reaches from one block into the next.
            EXPECT_GT(r.status.block_count, 1);
            EXPECT_GT(r.status.max_bandwidth, r.status.block_size);
        }
        EXPECT_LE(r.modes.measure, 1e-12);
        for (int mode = 1; mode <= frequencies; ++mode)
            EXPECT_NEAR(1.0 / std::sqrt(r.modes.mu[mode - 1]), chain_omega(n, c.k, c.m, mode), 1e-8)
                << "mode " << mode << (interleaved ? " interleaved" : "");
    }
}

TEST(EigenDeck, EigenAfterAStaticSolveIsError60)
{
    TempDir dir;
    // Unlike the static case among the EigenJob errors, the state EIGEN rejects here is left by a
    // real static SOLVE with one load case.
    test::write_file_text(dir / "chain.dat", chain_deck(ChainDeck{.analysis_code = 0}));
    const auto run = test::run_keltrano({",chain.dat,chain"}, dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(*run.report("chain.OUT"), HasSubstr(solver_error_report_line(60)));
}

}  // namespace
}  // namespace klt
