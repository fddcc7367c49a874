// EIGEN's proof of the values it reports: whole jobs whose start vectors miss modes, close and
// repeated modes, against a dense eigensolution of the matrices the job assembled from its own
// element records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/error_report.hpp"
#include "job/fields.hpp"
#include "platform/record_file.hpp"
#include "solver/dense_pencil.hpp"
#include "solver/eigen_module.hpp"
#include "support/run_keltrano.hpp"
#include "support/work_files.hpp"

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string num(double v)
{
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// ---- Decks.

// Cantilever strip of SHELL quadrilaterals along X, clamped at X = 0, flat in XY (ZZ held): its
// in-plane bending, uncoupled from the bending out of the plane, gets no start vector.
std::string strip_deck(const std::string& eigen, int input_subspace = 0)
{
    constexpr int nx = 20, ny = 2;
    std::ostringstream d;
    d << "INPUT\nStriscia a sbalzo\n" << (nx + 1) * (ny + 1) << " 1 0 0 1 " << input_subspace << " 0 0\n";
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j)
            d << i * (ny + 1) + j + 1 << (i == 0 ? " 1 1 1 1 1 1 " : " 0 0 0 0 0 1 ") << i << ' ' << j << " 0 0 0\n";
    d << "SHELL\n6 " << nx * ny << " 1 1 0 0 0 0\n1 1 0 1 0\n0 4000 0 0.3 0 0 0\n";
    for (int c = 0; c < 5; ++c) d << "0 0 0 0 0 0 0 0\n";
    int e = 0;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const int a = i * (ny + 1) + j + 1;
            d << ++e << ' ' << a << ' ' << a + ny + 1 << ' ' << a + ny + 2 << ' ' << a + 1 << " 1 0.2 0 0 1\n";
        }
    d << "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// Eight equal arms of 5 m from a centre, pinned at their ends, 8 BEAMs each, steel 0.125 m square,
// moving in their plane only: a cross with five-fold repeated frequencies.
std::string cross_deck(const std::string& eigen)
{
    constexpr int arms = 8, segments = 8;
    const double area = 0.125 * 0.125, inertia = area * area / 12;
    std::ostringstream d;
    d << "INPUT\nDoppia croce\n" << 1 + arms * segments << " 1 0 0 1 0 0 0\n1 0 0 1 1 1 0 0 0 0 0 0\n";
    for (int k = 0; k < arms; ++k)
        for (int s = 1; s <= segments; ++s) {
            const double angle = k * std::numbers::pi / 4, r = 5.0 * s / segments;
            d << 1 + k * segments + s << (s == segments ? " 1 1 1 1 1 0 " : " 0 0 1 1 1 0 ") << num(r * std::cos(angle))
              << ' ' << num(r * std::sin(angle)) << " 0 0 0\n";
        }
    d << "BEAM\n2 " << arms * segments << " 1 0 1 0\n1 2e11 0.3 0 0 8000\n1 0 " << num(area) << " 0 0 "
      << num(2 * inertia) << ' ' << num(inertia) << ' ' << num(inertia) << '\n';
    for (int c = 0; c < 3; ++c) d << "0 0 0 0\n";
    int e = 0;
    for (int k = 0; k < arms; ++k)
        for (int s = 0; s < segments; ++s)
            d << ++e << ' ' << (s == 0 ? 1 : 1 + k * segments + s) << ' ' << 1 + k * segments + s + 1 << " -3 1 1\n";
    d << "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// A 6 x 6 m slab of 4 x 4 SHELLs held along Z at its corners, each corner on springs along X and Y:
// the bearing modes (sway along X and Y, turn about Z) are in its plane, every start equation on Z.
std::string slab_deck(const std::string& eigen)
{
    constexpr int n = 4;
    const int corners[] = {1, n + 1, (n + 1) * n + 1, (n + 1) * (n + 1)};
    std::ostringstream d;
    d << "INPUT\nSoletta su appoggi\n" << (n + 1) * (n + 1) << " 2 0 0 1 0 0 0\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const int node = j * (n + 1) + i + 1;
            const bool corner = std::ranges::find(corners, node) != std::end(corners);
            d << node << (corner ? " 0 0 1 0 0 1 " : " 0 0 0 0 0 1 ") << num(6.0 * i / n) << ' ' << num(6.0 * j / n)
              << " 0 0 0\n";
        }
    d << "SHELL\n6 " << n * n << " 1 1 0 0 0 0\n1 1 0 2500 0\n0 3e10 0 0.2 0 0 0\n";
    for (int c = 0; c < 5; ++c) d << "0 0 0 0 0 0 0 0\n";
    for (int j = 0, e = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int p = j * (n + 1) + i + 1;
            d << ++e << ' ' << p << ' ' << p + 1 << ' ' << p + n + 2 << ' ' << p + n + 1 << " 1 0.2 0 0 1\n";
        }
    d << "BOUND\n7 8 0\n0 0 0 0 0 0 0 0\n";
    for (const int c : corners) d << c << " -1 0 0 0 1 0 0 0 0 4.5e5\n" << c << " -2 0 0 0 1 0 0 0 0 4.5e5\n";
    d << "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// A 30 m concrete column of square section, fixed at its foot: its sways along X and Y are equal.
std::string tower_deck(const std::string& eigen)
{
    std::ostringstream d;
    d << "INPUT\nTorre quadrata\n11 1 0 0 1 0 0 0\n";
    for (int i = 0; i <= 10; ++i) d << i + 1 << (i == 0 ? " 1 1 1 1 1 1" : " 0 0 0 0 0 0") << " 0 0 " << 3 * i << " 0 0\n";
    d << "BEAM\n2 10 1 0 1 0\n1 3e10 0.2 0 0 2500\n1 1 2 2\n0 0 0 0\n0 0 0 0\n0 0 0 0\n1 1 2 -1\n10 10 11 -1\n";
    d << "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// A four-column frame tower, square in plan: its X and Y sways are exact pairs, and a small
// subspace holds a copy of the last wanted value only after many iterations.
std::string frame_tower_deck(const std::string& eigen)
{
    std::ostringstream d;
    d << "INPUT\nTorre a telaio quadrata\n16 1 0 0 1 0 0 0\n";
    const double corner[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    for (int n = 0; n < 16; ++n)
        d << n + 1 << (n < 4 ? " 1 1 1 1 1 1 " : " 0 0 0 0 0 0 ") << corner[n % 4][0] << ' ' << corner[n % 4][1] << ' '
          << 3.5 * (n / 4) << " 0 0\n";
    d << "BEAM\n2 24 2 0 1 0\n1 3e7 0.2 0 0 0\n1 0 0.16 0 0 0.0036 0.00213 0.00213\n"
         "2 0 0.15 0 0 0.002 0.0011 0.0031\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    for (int e = 0; e < 12; ++e) d << e + 1 << ' ' << e + 1 << ' ' << e + 5 << " -1 1 1\n";
    for (int e = 0; e < 12; ++e) d << e + 13 << ' ' << e + 5 << ' ' << (e % 4 == 3 ? e + 2 : e + 6) << " -3 1 2\n";
    d << "SOLVE\n";
    for (int n = 5; n <= 16; ++n) d << n << " 0 10 10 10 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// Identical separate single-freedom oscillators: a spring of 1000 along X and a mass of 10 each,
// so omega² = 100 for every one of them.
std::string oscillators_deck(int count, const std::string& eigen, double spread = 0)
{
    std::ostringstream d;
    d << "INPUT\nOscillatori identici\n" << count << " -1 0 0 1 0 0 0\n";
    for (int n = 1; n <= count; ++n) d << n << " 0 1 1 1 1 1 " << n << " 0 0 0 0\n";
    d << "BOUND\n7 " << count << " 0\n0 0 0 0 0 0 0 0\n";
    for (int n = 1; n <= count; ++n) d << n << " -1 0 0 0 1 0 0 0 0 " << num(1000 * (1 + (n - 1) * spread)) << '\n';
    d << "SOLVE\n";
    for (int n = 1; n <= count; ++n) d << n << " 0 10 0 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// A row of twelve identical cantilever poles, 3 m of 0.3 m square concrete with a head mass of 10 t
// along X and Y: 24 equal frequencies, the sway of each pole along X and along Y.
std::string poles_deck(const std::string& eigen)
{
    constexpr int poles = 12;
    std::ostringstream d;
    d << "INPUT\nPali identici\n" << 2 * poles << " 1 0 0 1 0 0 0\n";
    for (int p = 0; p < poles; ++p)
        d << 2 * p + 1 << " 1 1 1 1 1 1 " << 5 * p << " 0 0 0 0\n" << 2 * p + 2 << " 0 0 0 0 0 0 " << 5 * p << " 0 3 0 0\n";
    d << "BEAM\n2 " << poles << " 1 0 1 0\n1 3e10 0.2 0 0 0\n1 1 0.3 0.3\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    for (int p = 0; p < poles; ++p) d << p + 1 << ' ' << 2 * p + 1 << ' ' << 2 * p + 2 << " -1\n";
    d << "SOLVE\n";
    for (int p = 0; p < poles; ++p) d << 2 * p + 2 << " 0 10000 10000 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// Single-freedom oscillators of mass 10 along X on the given springs, the last two linked by a
// stiff bar (E·A/L = 1e5): the pair's motion together is at k/10 of its springs, and no start
// vector of a small subspace reaches it (its mass ratio is the smallest).
std::string linked_pair_deck(const std::vector<double>& springs, const std::string& eigen, bool linked = true)
{
    const int n = int(springs.size());
    std::ostringstream d;
    d << "INPUT\nMolle\n" << n << " -2 0 0 1 0 0 0\n";
    for (int i = 1; i <= n; ++i) d << i << " 0 1 1 1 1 1 " << i << " 0 0 0 0\n";
    d << "BOUND\n7 " << n << " 0\n0 0 0 0 0 0 0 0\n";
    for (int i = 1; i <= n; ++i) d << i << " -1 0 0 0 1 0 0 0 0 " << num(springs[std::size_t(i) - 1]) << '\n';
    if (linked) {
        d << "TRUSS\n1 1 1\n1 100000 0 1 0 0 0\n";
        for (int c = 0; c < 4; ++c) d << "0 0 0 0 0 0 0 0\n";
        d << "1 " << n - 1 << ' ' << n << " 1 0 0\n";
    }
    d << "SOLVE\n";
    for (int i = 1; i <= n; ++i) d << i << " 0 10 0 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n" << eigen << "STRES\n0\nEND\n";
    return d.str();
}

// Six oscillators: omega² = 98.5, 100 three times, and the linked pair at 99.5; the start vectors
// of a subspace of two never reach the pair.
std::string hidden_pair_deck(const std::string& eigen)
{
    return linked_pair_deck({985, 1000, 1000, 1000, 995, 995}, eigen);
}

// ---- The matrices the job assembled, and their dense eigenvalues.

// omega² of K·x = omega²·M·x, ascending: the massless freedoms condensed out (Cholesky), then
// cyclic Jacobi on M^-1/2·K·M^-1/2.
std::vector<double> dense_eigenvalues(const test::JobPencil& p)
{
    std::vector<int> massive, massless;
    for (int e = 0; e < p.k.n; ++e) (p.m[std::size_t(e)] != 0.0 ? massive : massless).push_back(e);
    const int a = int(massive.size()), b = int(massless.size());
    testing::Dense l(b);  // K_bb = L·Lᵀ
    for (int j = 0; j < b; ++j)
        for (int i = j; i < b; ++i) {
            double s = p.k(massless[i], massless[j]);
            for (int t = 0; t < j; ++t) s -= l(i, t) * l(j, t);
            l(i, j) = i == j ? std::sqrt(s) : s / l(j, j);
        }
    // W = L⁻¹·K_ba column by column; then S = M^-1/2·(K_aa − Wᵀ·W)·M^-1/2.
    std::vector<double> w(std::size_t(a) * b);
    for (int c = 0; c < a; ++c)
        for (int i = 0; i < b; ++i) {
            double v = p.k(massless[i], massive[c]);
            for (int t = 0; t < i; ++t) v -= l(i, t) * w[std::size_t(c) * b + t];
            w[std::size_t(c) * b + i] = v / l(i, i);
        }
    testing::Dense s(a);
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < a; ++c) {
            double v = p.k(massive[r], massive[c]);
            for (int i = 0; i < b; ++i) v -= w[std::size_t(r) * b + i] * w[std::size_t(c) * b + i];
            s(r, c) = v / std::sqrt(p.m[std::size_t(massive[r])] * p.m[std::size_t(massive[c])]);
        }
    return testing::symmetric_eigenvalues(std::move(s));
}

// ---- The jobs.

struct CheckRun {
    test::DeckJob job;
    ModuleStatusBlock status;
    StoredModes modes;
    std::vector<double> dense;  // omega², ascending

    CheckRun(const std::string& deck, int frequencies) : job(deck)
    {
        if (job.run.status != 0) return;
        RecordFile control = RecordFile::open_sequential(job.dir / "job.008", 8, FileStatus::old_file);
        status = read_module_status_block(control);
        RecordFile results = RecordFile::open_sequential(job.dir / "job.009", 9, FileStatus::old_file);
        results.skip_records(status.block_count);
        modes = read_stored_modes(results, frequencies);
        dense = dense_eigenvalues(test::job_pencil(job.dir.path()));
    }
};

// The shift as printed and the count of a count line: the first, or one after it; an empty
// shift when there is no such line.
std::pair<std::string, int> count_line(const std::string& report, int which = 0)
{
    const std::string label = "Controllo Sturm - Numero Autovalori Minori di";
    auto at = report.find(label);
    for (int i = 0; i < which && at != std::string::npos; ++i) at = report.find(label, at + 1);
    if (at == std::string::npos) return {"", -1};
    return {report.substr(at + label.size(), 14), std::stoi(report.substr(at + label.size() + 16, 5))};
}

// The same with the shift as a number.
std::pair<double, int> check_line(const std::string& report, int which = 0)
{
    auto [shift, count] = count_line(report, which);
    if (count < 0) return {0, -1};
    std::ranges::replace(shift, 'D', 'E');
    return {std::stod(shift), count};
}

// The warning of a request that ends inside a cluster: its eigenvalues and those reported.
struct ClusterWarning {
    int eigenvalues = 0;
    int reported = 0;
    friend bool operator==(const ClusterWarning&, const ClusterWarning&) = default;
};

ClusterWarning cluster_warning(const std::string& report)
{
    const std::string label = "ATTENZIONE! - Gruppo dell'Ultima Frequenza:";
    const auto at = report.find(label);
    if (at == std::string::npos) return {};
    return {std::stoi(report.substr(at + label.size(), 5)), std::stoi(report.substr(at + label.size() + 17, 5))};
}

// Every count line: the shift as printed (eight figures) and the count.
std::vector<std::pair<double, int>> count_lines(const std::string& report)
{
    std::vector<std::pair<double, int>> lines;
    for (int which = 0;; ++which) {
        const auto line = check_line(report, which);
        if (line.second < 0) return lines;
        lines.push_back(line);
    }
}

// Each count is what the dense eigenvalues say for its shift, read to the eight figures printed.
void expect_counts_agree(const std::string& report, const std::vector<double>& dense)
{
    for (const auto& [shift, count] : count_lines(report)) {
        const auto below = [&](double s) { return int(std::ranges::count_if(dense, [&](double l) { return l < s; })); };
        EXPECT_GE(count, below(shift * (1 - 1e-7))) << "shift " << shift;
        EXPECT_LE(count, below(shift * (1 + 1e-7))) << "shift " << shift;
    }
}

// The modes the warning of values not certified names, each with its interval as printed.
struct NamedValue {
    int mode = 0;
    double low = 0, high = 0;
};

std::vector<NamedValue> named_values(const std::string& report)
{
    std::vector<NamedValue> named;
    const auto at = report.find("ATTENZIONE! - Autovalori non Certificati entro la Tolleranza\n");
    if (at == std::string::npos) return named;
    std::istringstream lines(report.substr(report.find('\n', at) + 1));
    for (std::string line; std::getline(lines, line) && line.starts_with("  Modo");) {
        std::ranges::replace(line, 'D', 'E');
        NamedValue v;
        v.mode = std::stoi(line.substr(6, 4));
        v.low = std::stod(line.substr(47, 14));
        v.high = std::stod(line.substr(63, 14));
        named.push_back(v);
    }
    return named;
}

// The band the values are proven within: twice the tolerance, RTOL 0 read as 0.01.
double band_of(double tolerance) { return 2 * (tolerance > 0 ? tolerance : 0.01); }

// Each reported value at or above its eigenvalue and within the band, unless the warning names it,
// whose interval then holds the eigenvalue.
void expect_values_proven(const CheckRun& r, int frequencies, double band)
{
    const std::vector<NamedValue> named = named_values(r.job.report);
    ASSERT_GE(r.dense.size(), std::size_t(frequencies));
    for (int m = 0; m < frequencies; ++m) {
        const double value = 1.0 / r.modes.mu[std::size_t(m)], exact = r.dense[std::size_t(m)];
        EXPECT_GE(value, exact * (1 - 1e-9)) << "mode " << m + 1;
        const auto warned = std::ranges::find(named, m + 1, &NamedValue::mode);
        if (warned == named.end()) {
            EXPECT_LE(value, exact * (1 + band) * (1 + 1e-9)) << "mode " << m + 1 << " beyond the band, not named";
        } else {
            EXPECT_LE(warned->low, exact * (1 + 1e-7)) << "mode " << m + 1;
            EXPECT_GE(warned->high, exact * (1 - 1e-7)) << "mode " << m + 1;
        }
    }
}

struct CheckCase {
    const char* name;
    std::string deck;
    int frequencies;
    double tolerance;
    int found;               // modes the report says the first subspace lacked
    ClusterWarning cluster;  // the last wanted value's cluster, when the request ends inside it
    bool several_blocks = false;
};

TEST(EigenCheckJob, EveryWantedModeIsFoundAndCertified)
{
    const CheckCase cases[] = {
        {"strip", strip_deck(" 6 0 20 0 0 1e-10\n"), 6, 1e-10, 1, {}},
        {"strip in several blocks", strip_deck(" 6 0 20 0 0 1e-10\n", 98), 6, 1e-10, 1, {}, true},
        {"cross to the end of a cluster", cross_deck(" 16 0 0 0 0 1e-10\n"), 16, 1e-10, 1, {}},
        {"cross into a cluster", cross_deck(" 14 0 0 0 0 1e-10\n"), 14, 1e-10, 0, {5, 3}},
        {"slab on bearings", slab_deck(" 6 0 0 0 0 1e-8\n"), 6, 1e-8, 3, {}},
        {"tower, first of a pair", tower_deck(" 1 0 0 0 0 1e-8\n"), 1, 1e-8, 0, {2, 1}},
        {"tower, pair after a pair", tower_deck(" 3 0 0 0 0 1e-6\n"), 3, 1e-6, 0, {2, 1}},
        {"frame tower, one value in a subspace of one", frame_tower_deck(" 1 0 1 0 0 0\n"), 1, 0, 1, {2, 1}},
        {"frame tower, one value in a subspace of two", frame_tower_deck(" 1 0 2 0 0 0\n"), 1, 0, 0, {2, 1}},
        {"frame tower, five values in a subspace of seven", frame_tower_deck(" 5 0 7 0 0 0\n"), 5, 0, 1, {2, 1}},
        // The second sway is the pair 5-6: a request for five ends inside it, six take it whole.
        {"frame tower, the request ends inside a pair", frame_tower_deck(" 5 0 0 0 0 1e-8\n"), 5, 1e-8, 0, {2, 1}},
        {"frame tower, the request takes the whole pair", frame_tower_deck(" 6 0 0 0 0 1e-8\n"), 6, 1e-8, 0, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckRun r(c.deck, c.frequencies);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        if (c.several_blocks) {
            EXPECT_GT(r.status.block_count, 2);
        }
        expect_values_proven(r, c.frequencies, band_of(c.tolerance));
        EXPECT_THAT(r.job.report, Not(HasSubstr("non Certificati")));
        EXPECT_THAT(r.job.report, Not(HasSubstr("Mancano")));
        expect_counts_agree(r.job.report, r.dense);
        if (c.found > 0) {
            EXPECT_THAT(r.job.report, HasSubstr("ATTENZIONE! - Ritrovati" + field_i(c.found, 5) +
                                                " Autovalori Mancanti alla Prima Convergenza\n"));
        } else {
            EXPECT_THAT(r.job.report, Not(HasSubstr("Ritrovati")));
        }
        // A request that ends inside a cluster says so, as a count within the band above it proves.
        EXPECT_EQ(cluster_warning(r.job.report), c.cluster);
    }
}

// Identical separate parts: every value that the subspace cannot hold is another copy of the last
// one asked for. The job ends normally with the lowest values and says how many copies there are.
TEST(EigenCheckJob, IdenticalPartsEndNormallyAndWarnOfTheCopiesLeftOut)
{
    struct RepeatedCase {
        const char* name;
        std::string deck;
        int frequencies;
        ClusterWarning cluster;
        double omega2;  // of one part alone
    };
    // A pole: bending and shear flexibility of the cantilever (shear area 5/6 of the square) under
    // its head mass.
    const double pole = 1.0 / (27.0 / (3 * 3e10 * 0.0081 / 12) + 3.0 / (3e10 / 2.4 * 0.075)) / 1e4;
    const RepeatedCase cases[] = {
        {"12 oscillators, subspace 0", oscillators_deck(12, " 1 0 0 0 0 0\n"), 1, {12, 1}, 100},
        {"10 oscillators, subspace 0", oscillators_deck(10, " 1 0 0 0 0 0\n"), 1, {10, 1}, 100},
        {"10 oscillators, subspace 4", oscillators_deck(10, " 1 0 4 0 0 0\n"), 1, {10, 1}, 100},
        {"10 oscillators, subspace 5", oscillators_deck(10, " 1 0 5 0 0 0\n"), 1, {10, 1}, 100},
        {"12 poles, one mode", poles_deck(" 1 0 0 0 0 0\n"), 1, {24, 1}, pole},
        {"12 poles, two modes", poles_deck(" 2 0 0 0 0 0\n"), 2, {24, 2}, pole},
        {"12 poles, three modes", poles_deck(" 3 0 0 0 0 0\n"), 3, {24, 3}, pole},
        {"12 poles, eight modes", poles_deck(" 8 0 0 0 0 0\n"), 8, {24, 8}, pole},
        {"12 poles, twelve modes", poles_deck(" 12 0 0 0 0 0\n"), 12, {24, 12}, pole},
        {"12 poles, twelve modes in a subspace of 24", poles_deck(" 12 0 24 0 0 0\n"), 12, {24, 12}, pole},
        {"12 poles, three modes at RTOL 1e-10", poles_deck(" 3 0 0 0 0 1e-10\n"), 3, {24, 3}, pole},
    };
    for (const RepeatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckRun r(c.deck, c.frequencies);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        EXPECT_THAT(r.job.report, HasSubstr("Esecuzione Terminata Regolarmente"));
        EXPECT_THAT(r.job.report, Not(HasSubstr("Mancano")));
        EXPECT_THAT(r.job.report, Not(HasSubstr("non Certificati")));
        ASSERT_GE(r.dense.size(), std::size_t(c.cluster.eigenvalues));
        // One value, repeated: the dense eigensolution has it as often as the cluster says.
        const double single = r.dense.front();
        EXPECT_NEAR(single / c.omega2, 1.0, 1e-9);
        EXPECT_NEAR(r.dense[std::size_t(c.cluster.eigenvalues) - 1] / single, 1.0, 1e-9);
        for (int m = 0; m < c.frequencies; ++m)
            EXPECT_NEAR(1.0 / r.modes.mu[std::size_t(m)] / single, 1.0, 1e-6) << "mode " << m + 1;
        expect_counts_agree(r.job.report, r.dense);
        EXPECT_EQ(cluster_warning(r.job.report), c.cluster);
        EXPECT_THAT(r.job.report, HasSubstr("\nPer Tutto il Gruppo: Numero di Frequenze =" +
                                            field_i(c.cluster.eigenvalues, 5) + " e Sottospazio Maggiore\n"));
        EXPECT_THAT(r.job.run.err, HasSubstr("ATTENZIONE!: Gruppo dell'Ultima Frequenza:"));  // and in a box
    }
}

// What lies at the edge of the last cluster: a mode within the band below the last value, a
// cluster that runs past the subspace or past what the control card allows, values not settled.
TEST(EigenCheckJob, TheEdgesOfTheLastClusterAreToldApart)
{
    {
        SCOPED_TRACE("a mode 0.5 % below the last value, default tolerance");
        const CheckRun r(hidden_pair_deck(" 2 0 2 0 0 0\n"), 2);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        // 100 stands for the pair at 99.5 within the band of 2 %, and is certified so; five
        // eigenvalues lie within the band of the last value, 98.5 among them.
        expect_values_proven(r, 2, 0.02);
        EXPECT_THAT(r.job.report, Not(HasSubstr("non Certificati")));
        expect_counts_agree(r.job.report, r.dense);
        EXPECT_EQ(cluster_warning(r.job.report), (ClusterWarning{5, 2}));
    }
    {
        SCOPED_TRACE("the same mode with a tight tolerance and a subspace that holds the cluster");
        const CheckRun r(hidden_pair_deck(" 2 0 5 0 0 1e-10\n"), 2);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        ASSERT_EQ(r.dense.size(), 6u);
        expect_values_proven(r, 2, 2e-10);
        EXPECT_NEAR(r.dense[1], 99.5, 1e-9);
        EXPECT_THAT(r.job.report, Not(HasSubstr("ATTENZIONE!")));
    }
    {
        SCOPED_TRACE("twelve values 1e-5 apart, a subspace of nine");
        const CheckRun r(oscillators_deck(12, " 1 0 0 0 0 0\n", 1e-5), 1);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        EXPECT_EQ(cluster_warning(r.job.report), (ClusterWarning{12, 1}));
        EXPECT_THAT(r.job.report, HasSubstr("\nPer Tutto il Gruppo: Numero di Frequenze =   12 e Sottospazio Maggiore\n"));
    }
    {
        SCOPED_TRACE("a cluster of 91, more than a job may ask");
        const test::DeckJob job(oscillators_deck(91, " 1 0 0 0 0 0\n"));
        ASSERT_EQ(job.run.status, 0) << job.run.out << job.run.err;
        EXPECT_EQ(cluster_warning(job.report), (ClusterWarning{91, 1}));
        EXPECT_THAT(job.report, HasSubstr("\nPer Tutto il Gruppo Servono   91 Frequenze, Oltre il Massimo di 90\n"));
    }
    {
        SCOPED_TRACE("an iteration cut short");
        const CheckRun r(frame_tower_deck(" 1 0 0 0 1 0\n"), 1);
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        EXPECT_THAT(r.job.report, HasSubstr("Iterazioni Esaurite"));
        expect_values_proven(r, 1, 0.02);
        EXPECT_EQ(cluster_warning(r.job.report), ClusterWarning{});  // values not certified say nothing of it
    }
}

// Rows of oscillators whose close values a converged iteration used to report a few per cent
// high with a count that agreed: each value is now within twice the tolerance of its eigenvalue,
// or named with the interval its eigenvalue is proven in, or the job stops on a proof.
TEST(EigenCheckJob, EveryValueIsCertifiedNamedOrProvenWrong)
{
    struct Row {
        const char* name;
        std::vector<double> springs, masses;
        std::vector<std::tuple<int, int, double>> bars;  // nodes and E·A/L
        std::string card;
        int frequencies;
        double tolerance;
        bool must_be_right;  // else a proven 45 or a warning may stand instead
    };
    std::vector<double> twelve_and_pair(12, 1000.0);
    twelve_and_pair.insert(twelve_and_pair.end(), {995.0, 995.0});
    const Row rows[] = {
        {"linked pair, RTOL 2e-3", {1000, 1000, 1000, 1000, 995, 995}, std::vector<double>(6, 10), {{5, 6, 1e5}},
         "2 0 2 0 0 2e-3", 2, 2e-3, true},
        {"linked pair, RTOL 1e-6", {1000, 1000, 1000, 1000, 995, 995}, std::vector<double>(6, 10), {{5, 6, 1e5}},
         "2 0 2 0 0 1e-6", 2, 1e-6, false},
        {"pair under eight", {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 990, 990}, std::vector<double>(10, 10),
         {{9, 10, 1e5}}, "3 0 5 0 0 1e-3", 3, 1e-3, true},
        {"pair under three, RTOL 1e-6", {1000, 1000, 1000, 995, 995}, std::vector<double>(5, 10), {{4, 5, 1e5}},
         "2 0 2 0 0 1e-6", 2, 1e-6, false},
        {"spread, nine", {879.7, 1026.7, 1263.6, 985.7, 1417.5, 1345.4, 1170.0, 547.4, 625.2},
         {0.85, 3.95, 3.67, 0.66, 1.7, 4.77, 1.04, 3.67, 2.63}, {{7, 8, 1489.8}, {1, 9, 539.6}}, "3 0 4 0 0 0", 3, 0, true},
        {"spread, seven", {586.3, 659.6, 1241.8, 1163.1, 773.6, 443.9, 1149.4}, {2.43, 4.82, 4.4, 2.67, 3.19, 4.15, 1.33},
         {{1, 5, 626.2}}, "3 0 5 0 0 0", 3, 0, true},
        {"spread, eleven",
         {606.9, 1329.9, 544.0, 917.1, 1385.6, 617.6, 906.9, 519.5, 1128.0, 1087.2, 592.4},
         {3.69, 0.59, 4.33, 3.13, 2.92, 4.18, 4.05, 2.49, 3.29, 2.59, 4.56},
         {{3, 4, 180.5}, {4, 5, 176.8}, {1, 3, 1888.6}}, "7 0 8 0 0 0", 7, 0, true},
        {"spread, nine with three bars", {477.4, 1092.0, 1144.9, 653.6, 1223.1, 892.4, 705.7, 1008.9, 1056.5},
         {3.3, 4.16, 1.7, 4.52, 1.05, 4.19, 2.71, 1.11, 3.49}, {{5, 8, 427.2}, {2, 9, 1866.8}, {6, 7, 1762.7}},
         "6 0 6 0 0 0", 6, 0, true},
        {"spread, twelve",
         {494.0, 531.9, 964.5, 740.7, 584.0, 1269.2, 1192.0, 880.2, 878.3, 407.4, 1024.5, 554.0},
         {4.02, 1.83, 3.63, 3.43, 2.12, 2.09, 4.96, 3.07, 4.13, 2.31, 1.82, 3.74},
         {{4, 10, 1824.6}, {8, 11, 988.3}, {5, 12, 1673.0}}, "2 0 2 0 0 1e-3", 2, 1e-3, true},
        // Thirteen values under the wanted ones, more than any subspace of the rounds holds: the
        // pair's value comes down by a factor 0.995 an iteration, and three rounds leave it some
        // 1e-4 high, proven so.
        {"twelve at 100 and the pair", twelve_and_pair, std::vector<double>(14, 10), {{13, 14, 1e5}}, "2 0 0 0 0 1e-6",
         2, 1e-6, false},
        // Rounds of two iterations from base equations that miss the lowest oscillator (50).
        {"rounds cut at two iterations", {1000, 1000, 1000, 1000, 1000, 500}, std::vector<double>(6, 10), {},
         "2 0 2 2 2 0\n1 2", 2, 0, false},
        // 99.99965 and the pair at 99.99978.
        {"three near-equal oscillators", {999.9965, 999.9978, 999.9978}, std::vector<double>(3, 10), {{2, 3, 1e5}},
         "1 0 1 0 0 1e-10", 1, 1e-10, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream d;
        const int n = int(row.springs.size());
        d << "INPUT\nMolle\n" << n << " -2 0 0 1 0 0 0\n";
        for (int i = 1; i <= n; ++i) d << i << " 0 1 1 1 1 1 " << i << " 0 0 0 0\n";
        d << "BOUND\n7 " << n << " 0\n0 0 0 0 0 0 0 0\n";
        for (int i = 1; i <= n; ++i) d << i << " -1 0 0 0 1 0 0 0 0 " << num(row.springs[std::size_t(i) - 1]) << '\n';
        if (!row.bars.empty()) {
            d << "TRUSS\n1 " << row.bars.size() << ' ' << row.bars.size() << '\n';
            int p = 0;
            for (const auto& [a, b, k] : row.bars) {
                ++p;
                d << p << ' ' << num(k * std::abs(b - a)) << " 0 1 0 0 0\n";
            }
            for (int c = 0; c < 4; ++c) d << "0 0 0 0 0 0 0 0\n";
            p = 0;
            for (const auto& [a, b, k] : row.bars) {
                ++p;
                d << p << ' ' << a << ' ' << b << ' ' << p << " 0 0\n";
            }
        }
        d << "SOLVE\n";
        for (int i = 1; i <= n; ++i) d << i << " 0 " << num(row.masses[std::size_t(i) - 1]) << " 0 0 0 0 0\n";
        d << "0 0 0 0 0 0 0 0\nEIGEN\n" << row.card << "\nSTRES\n0\nEND\n";
        const CheckRun r(d.str(), row.frequencies);
        if (r.job.run.status == 45 && !row.must_be_right) {
            // A proof: more eigenvalues below the shift the line names than the subspace holds.
            EXPECT_THAT(r.job.report, HasSubstr("ATTENZIONE! - Mancano"));
            EXPECT_THAT(r.job.report, Not(HasSubstr("Iterazioni Esaurite")));
            continue;
        }
        ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
        expect_values_proven(r, row.frequencies, band_of(row.tolerance));
        expect_counts_agree(r.job.report, r.dense);
        if (row.must_be_right) {
            EXPECT_THAT(r.job.report, Not(HasSubstr("non Certificati")));
        }
    }
}

TEST(EigenCheckJob, TheStripFindsItsInPlaneBendingAt032723)
{
    const CheckRun r(strip_deck(" 6 0 20 0 0 1e-10\n"), 6);
    ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
    // The strip's dense eigensolution: 0.0323, 0.2017, 0.32723, 0.5187, 0.5628, 1.0988.
    const double omega[] = {0.0323, 0.2017, 0.32723, 0.5187, 0.5628, 1.0988};
    for (int m = 0; m < 6; ++m)
        EXPECT_NEAR(1.0 / std::sqrt(r.modes.mu[std::size_t(m)]), omega[m], 0.5e-4) << "mode " << m + 1;
}

TEST(EigenCheckJob, ASubspaceOfTheWholeModelIsCertifiedByOneCount)
{
    // Two masses, two equations: the subspace is the whole problem (NQ = NEQ). Its values are the
    // eigenvalues but for round-off, which one more solve bounds, and one count above the last
    // value proves them.
    const CheckRun r(test::read_file_text(std::string(KELTRANO_EXAMPLES) + "/spring_chain_modes.dat"), 2);
    ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
    EXPECT_EQ(count_lines(r.job.report).size(), 1u);
    EXPECT_THAT(r.job.report, Not(HasSubstr("ATTENZIONE!")));
    EXPECT_EQ(r.modes.iterations, 1);
    // k = 100, m = 1, fixed at one end: omega² = 100·(3 ∓ √5)/2.
    EXPECT_NEAR(1.0 / r.modes.mu[0], 100 * (3 - std::sqrt(5.0)) / 2, 1e-10);
    EXPECT_NEAR(1.0 / r.modes.mu[1], 100 * (3 + std::sqrt(5.0)) / 2, 1e-9);
    expect_counts_agree(r.job.report, r.dense);
}

TEST(EigenCheckJob, AnIterationCutShortNamesTheValuesItCannotCertifyAndStillWritesItsResults)
{
    const CheckRun r(tower_deck(" 3 0 0 0 2 1e-8\n"), 3);
    ASSERT_EQ(r.job.run.status, 0) << r.job.run.out << r.job.run.err;
    const std::string label = "ATTENZIONE! - Iterazioni Esaurite - Tolleranza";
    const auto at = r.job.report.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.job.report.substr(at + label.size() + 11, 22), " Richiesta 0.1000D-07\n");
    // After two iterations the third value is none of the modes yet: the second sway pair lies
    // below it. It is named, with the interval its eigenvalue is proven in.
    const std::vector<NamedValue> named = named_values(r.job.report);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back().mode, 3);
    expect_values_proven(r, 3, 2e-8);
    expect_counts_agree(r.job.report, r.dense);
    EXPECT_THAT(r.job.report, HasSubstr("\nAumentare il Numero Iterazioni Max o la Dimensione Sottospazio\n"));
    EXPECT_THAT(r.job.run.err, HasSubstr("ATTENZIONE!: Autovalori non Certificati:"));
    EXPECT_THAT(r.job.report, HasSubstr("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO  3"));
}

}  // namespace
}  // namespace klt
