// The decks of EIGEN's hard cases run whole, judged against the eigenvalues of the numbers on their
// cards (computed apart in 50-digit arithmetic, massless freedoms condensed): oscillators beside
// links 10^8 to 10^16 times stiffer than their springs, subspaces as large as the model, clusters
// 10^-9 apart at tolerances down to 10^-12, and values a cluster hides from the iteration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "platform/record_file.hpp"
#include "solver/eigen_module.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each deck's whole spectrum, ascending.
const std::map<std::string, std::vector<double>> exact_spectra = {
    {"recover_mixed", {7.82959199073717e+1, 9.0140262666749e+1, 9.41811549030406e+1, 1.02036846495107e+2, 1.0426323461671e+2, 1.13994402043112e+2, 1.27658037103031e+2, 1.39528222289695e+2, 1.58342937696093e+2, 1.61976053423329e+2, 1.69745730132751e+2, 1.7045e+2, 1.7045e+2, 1.7045e+2, 1.7045e+2, 1.84693754473209e+2, 2.11640251987521e+2, 2.25372663199484e+2, 2.25374071818507e+2, 2.25374078186196e+2, 2.25374159158384e+2, 2.25872420552092e+2, 2.66608653286941e+2, 2.84341994277788e+2, 2.98891942309766e+2, 3.32352174780048e+2, 3.32590164913735e+2, 3.33209506994161e+2, 3.52738847026287e+2, 3.82750295179833e+2, 4.70798220046621e+2, 4.90682833961996e+2, 4.91461992983369e+2, 6.80727158183264e+2, 7.50782320588271e+2, 7.64625653518725e+2, 8.79933854862489e+2, 8.9083195917325e+2, 9.86417608063498e+2, 9.87631010032992e+2, 1.03424345461944e+3, 1.04317516457979e+3, 1.05312760927881e+3, 1.19984049348398e+3, 1.34309059268547e+3, 1.40246562046801e+3, 1.50794285746873e+3, 1.63080487272886e+3, 1.70359017645133e+3, 2.0971452361152e+3, 3.17189666602953e+3, 9.37276003080061e+6}},
    {"recover_pairs_a", {1.15137840862571e+2, 1.46883235671145e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985252314968e+2, 1.46985278690837e+2, 1.46985326312007e+2, 1.57723280448446e+2, 1.65439280812064e+2, 1.67057833665899e+2, 1.71603478494661e+2, 1.72867717306255e+2, 1.77044811320068e+2, 1.80715428033041e+2, 1.90077709242057e+2, 1.90835661058316e+2, 1.91889577063947e+2, 1.93801893259863e+2, 2.05759826220744e+2, 2.0994017045708e+2, 2.1040716145772e+2, 2.10837467616693e+2, 2.14554871933935e+2, 2.17103272536623e+2, 2.31304791572387e+2, 2.38447174645607e+2, 2.44737707346219e+2, 2.46078450807583e+2, 2.49358016189415e+2, 2.64701237728944e+2, 2.75466298413203e+2, 2.75866833680842e+2, 2.99320189264454e+2, 3.05529043081969e+2, 3.06270009590836e+2, 3.07432117913819e+2, 3.07528239245821e+2, 3.09392450738182e+2, 3.13453217216492e+2, 3.21527263952687e+2, 3.33994546913974e+2, 3.52491462901285e+2, 3.59236483017775e+2, 3.63649362063035e+2, 3.78175787585492e+2, 3.81551117034962e+2, 3.88266460583584e+2, 3.98567777320003e+2, 1.14369814481726e+7}},
    {"recover_pairs_b", {5.36874300661942e+1, 8.13558534608944e+1, 1.14496240597888e+2, 1.14531805036415e+2, 1.14547371490483e+2, 1.14547387386249e+2, 1.14547411989949e+2, 1.21908789114996e+2, 1.32128821866637e+2, 1.34616863639794e+2, 1.40441708756365e+2, 1.41431421194044e+2, 1.56937991934397e+2, 1.68449217511542e+2, 1.69198478995937e+2, 1.72085599815275e+2, 1.8034233833066e+2, 1.81712101588337e+2, 1.82810084770873e+2, 1.87939372549745e+2, 1.95974990581266e+2, 2.09297839101972e+2, 2.10643078966961e+2, 2.40450839059224e+2, 2.83795171569333e+2, 3.09534165619436e+2, 3.19608622113712e+2, 3.30528248596626e+2, 3.41506861810741e+2, 3.45828226735338e+2, 3.48352625218457e+2, 3.48396113876164e+2, 3.52151728496273e+2, 3.52903620349886e+2, 3.79301405408759e+2, 3.8678447263352e+2, 4.03683838748494e+2, 4.20667582143419e+2, 4.24925017625013e+2, 4.68858240006247e+2, 4.7938461894937e+2, 4.8984048116555e+2, 5.03734423275202e+2, 5.17161206717018e+2, 5.50165280862069e+2, 5.69878372917313e+2, 5.99821273089117e+2, 6.06422040695232e+2, 6.19634262763858e+2, 6.26347733572007e+2, 6.598552290961e+2, 9.02052423606972e+4, 5.88649317685368e+6}},
    {"rigid_groups_a", {2.26534949653258e+2, 2.81669970949921e+2, 2.81669970949922e+2, 2.81670045001969e+2, 2.81678788049933e+2, 3.2835413481509e+2, 3.28420511335874e+2, 6.3254477756071e+2, 1.03679963078884e+8, 1.03679963122483e+8, 3.12277501803549e+9, 1.00040309433962e+11, 1.00040309433963e+11, 9.36210053772428e+15, 9.36210053772428e+15, 1.65165032970646e+16}},
    {"rigid_groups_b", {1.52194828560631e+2, 1.52195063305523e+2, 2.40659811958444e+2, 2.72846750373733e+2, 2.81529292775689e+2, 3.03372981728289e+2, 3.10827770206864e+2, 4.37786533033752e+2, 6.46381505761609e+2, 1.85327485491898e+9, 5.3977955738958e+10, 5.57310072027538e+12, 7.41078741119413e+13, 2.01903454238199e+14, 2.01903454238201e+14, 2.36665483590032e+14, 1.73507827683993e+17}},
    {"rigid_groups_c", {1.06518016093292e+2, 1.28772254305052e+2, 2.41630100481883e+2, 2.73119101822712e+2, 3.09847703667236e+2, 3.83354702629895e+2, 4.36541820048333e+2, 4.94757427003533e+2, 1.06955468785041e+3, 7.6500245425375e+10, 1.87479641231454e+11, 2.0784543682688e+12, 4.75645991174431e+12, 4.30445232465446e+13, 8.80749366511465e+13, 4.66262062845867e+14, 6.07155619050538e+14, 1.00487951199014e+15, 2.1042034735844e+16}},
    {"rigid_groups_d", {5.51600805552463e+1, 8.04598238748311e+1, 1.50239106223863e+2, 1.67612167886883e+2, 1.67612167886883e+2, 1.67612631559973e+2, 1.67666978571649e+2, 1.81682836429036e+2, 2.06192777001509e+2, 2.07213805295636e+2, 2.38508932673834e+2, 2.38778795565251e+2, 2.39680644547008e+2, 2.57139918779325e+2, 2.57884855679046e+2, 3.74996139897558e+2, 2.3396453730312e+10, 3.03446751958663e+10, 4.8922590140703e+11, 7.82435117394153e+11, 2.14090687200765e+12, 7.47382997780906e+12, 3.32050577381174e+13, 3.32050577381755e+13, 6.38449084549274e+13, 7.68584898138206e+14, 9.37546525460376e+14, 1.00211801204025e+15, 1.00211801204025e+15}},
    {"stiff_bars", {1.51251578225872e+2, 1.51253501848196e+2, 1.51264964623682e+2, 1.76187835419153e+2, 1.7972641130226e+2, 3.21789208463683e+2, 8.33044126777986e+11, 9.38508606302293e+12}},
    {"tight_cluster", {1.00000000251242e+2, 1.00000001675119e+2, 1.00000003373389e+2, 1.00004002000232e+2, 1.00060001999985e+2, 1.00090001000033e+2}},
    {"whole_model_ten", {1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2, 1.0e+2}},
    {"whole_model_tight", {1.00000000251242e+2, 1.00000001675119e+2, 1.00000003373389e+2, 1.00004002000232e+2, 1.00060001999985e+2, 1.00090001000033e+2}}
};

// The report prints exponents with a D, which std::stod does not take as an exponent: it would
// stop there without an error and read 1.0000D+02 as 1 instead of 100. The text is taken by value,
// so the swap to E leaves the caller's string alone. Leading blanks are skipped and text after the
// number is ignored, but a field with no number in it throws.
double read_field(std::string text)
{
    std::ranges::replace(text, 'D', 'E');
    return std::stod(text);
}

// One Sturm count as printed: the shift and how many eigenvalues the report says lie below it. The
// text is kept whole, both for failure messages and to find a line printed twice.
struct CountLine {
    double shift = 0;
    int count = 0;
    std::string text;
};

// Collects the count lines in the order they are printed, and returns an empty vector if there are
// none. The parsing goes by column, so a change in the report's layout must be followed here.
std::vector<CountLine> count_lines(const std::string& report)
{
    const std::string label = "Controllo Sturm - Numero Autovalori Minori di";
    std::vector<CountLine> lines;
    // Searching again from at + 1 moves past the label just found; starting at the same place
    // would find it forever.
    for (auto at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
        const std::string line = report.substr(at, report.find('\n', at) - at);
        // The shift fills the 14 columns after the label. The count is read from column 16 on,
        // past two columns that belong to neither number, and std::stoi skips the blanks in front
        // of it.
        lines.push_back({read_field(line.substr(label.size(), 14)), std::stoi(line.substr(label.size() + 16)), line});
    }
    return lines;
}

// A mode the report lists as not certified within the tolerance, with the two ends of the interval
// printed for it.
struct NamedValue {
    int mode = 0;
    double low = 0, high = 0;
};

// Reads the list under the first heading of uncertified eigenvalues, keyed by mode number so that
// the test can ask for each mode in turn. Without that heading the map is empty, which the test
// takes as every value certified.
std::map<int, NamedValue> named_values(const std::string& report)
{
    std::map<int, NamedValue> named;
    const auto at = report.find("ATTENZIONE! - Autovalori non Certificati entro la Tolleranza\n");
    if (at == std::string::npos) return named;
    // The heading searched for ends in its own newline, so this find cannot fail and the stream
    // starts on the first line of the list.
    std::istringstream lines(report.substr(report.find('\n', at) + 1));
    // The list has no end mark or length: the first line that does not begin with the indented
    // Modo closes it.
    for (std::string line; std::getline(lines, line) && line.starts_with("  Modo");) {
        const int mode = std::stoi(line.substr(6, 4));
        named[mode] = {mode, read_field(line.substr(47, 14)), read_field(line.substr(63, 14))};
    }
    return named;
}

// The band the report proves its values within: twice RTOL, or twice the attainable precision it
// states.
double stated_band(const std::string& report, double tolerance)
{
    // The band starts from the tolerance, and a stated precision can only widen it. With RTOL 1e-8
    // the band is 2e-8; a stated 3e-7 makes it 6e-7, while a stated 1e-9 leaves 2e-8.
    double band = 2 * tolerance;
    const std::string label = "ATTENZIONE! - Tolleranza Inferiore alla Precisione Ottenibile";
    if (const auto at = report.find(label); at != std::string::npos)
        band = std::max(band, 2 * read_field(report.substr(at + label.size(), 11)));
    return band;
}

// One deck with what its run must show. The deck name finds the input file and the exact spectrum
// and names the test; frequencies is how many modes are read back and judged. It must not exceed
// the length of that spectrum, which is indexed without a check.
struct Case {
    const char* deck;
    int frequencies;
    double tolerance;        // RTOL as the card reads it
    // False does not demand that a mode be named; it only drops the check that none is.
    bool all_certified;      // nothing named
    std::string warning;     // a line the report must hold, or empty
};

class EigenCases : public ::testing::TestWithParam<Case> {};

// Judges the run from two sources: the eigenvalues come at full precision from the job's result
// file, while the band, the named modes and the Sturm counts come from the printed report.
TEST_P(EigenCases, EveryValueWithinItsStatedBandOrNamedAndEveryCountLineTrue)
{
    const Case& c = GetParam();
    const std::vector<double>& exact = exact_spectra.at(c.deck);
    const std::string deck = test::read_file_text(std::string(KELTRANO_SOURCE) + "/tests/jobs/eigen_cases/" + c.deck + ".dat");
    const test::DeckJob job(deck);
    ASSERT_EQ(job.run.status, 0) << job.run.out << job.run.err;
    const std::string& report = job.report;
    RecordFile control = RecordFile::open_sequential(job.dir / "job.008", 8, FileStatus::old_file);
    const ModuleStatusBlock status = read_module_status_block(control);
    RecordFile results = RecordFile::open_sequential(job.dir / "job.009", 9, FileStatus::old_file);
    // The status block in job.008 tells how many records precede the modes in job.009, so it has
    // to be read first and those records skipped before read_stored_modes.
    results.skip_records(status.block_count);
    const StoredModes modes = read_stored_modes(results, c.frequencies);

    const double band = stated_band(report, c.tolerance);
    const std::map<int, NamedValue> named = named_values(report);
    std::vector<double> values;
    for (int r = 1; r <= c.frequencies; ++r) {
        // The file holds reciprocals, mu = 1 / lambda. Mode r is matched with the r-th exact
        // value, repeated ones counted, so a skipped eigenvalue shows up as soon as the next
        // distinct value takes its place.
        const double mu = modes.mu[std::size_t(r) - 1], value = 1 / mu, lambda = exact[std::size_t(r) - 1];
        values.push_back(value);
        EXPECT_GT(mu, 0.0) << "mode " << r;
        // A named mode is excused from the band, but its printed interval must still contain the
        // exact eigenvalue.
        if (const auto it = named.find(r); it != named.end()) {
            EXPECT_LE(it->second.low, lambda) << "mode " << r;
            EXPECT_GE(it->second.high, lambda) << "mode " << r;
        } else {
            // The error is relative. In recover_pairs_a RTOL 1e-4 gives a band of at least 2e-4,
            // so mode 1 at 115.138 may be off by about 0.023. The factor 1 + 1e-9 keeps round-off
            // in this comparison from failing a value right at the edge.
            EXPECT_LE(std::abs(value / lambda - 1), band * (1 + 1e-9)) << "mode " << r << ": " << value << " for " << lambda;
        }
    }
    if (c.all_certified) EXPECT_TRUE(named.empty());

    // Each count line holds at its printed figures, is printed once, and no certified value lies
    // a band or more below a shift that counts fewer eigenvalues than such values.
    const std::vector<CountLine> lines = count_lines(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CountLine& l = lines[i];
        // The count is held against the whole spectrum and not just the modes computed: in
        // whole_model_ten a shift just above 100 must count 10, though only 3 frequencies are
        // asked for.
        EXPECT_EQ(l.count, std::ranges::count_if(exact, [&](double lambda) { return lambda < l.shift; })) << l.text;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(l.text, lines[j].text) << "printed twice";
        // Only certified values that stay below the shift with the band added are counted. With a
        // band of 0.02, a value of 100 reaches 102: it counts under a shift of 103 but not under
        // 101, where the true eigenvalue could lie on either side.
        int below = 0;
        for (int r = 1; r <= c.frequencies; ++r)
            below += !named.contains(r) && values[std::size_t(r) - 1] * (1 + band) < l.shift;
        // An inequality, because the printed count also takes in eigenvalues that were named, lie
        // close to the shift or were never computed.
        EXPECT_LE(below, l.count) << l.text;
    }
    if (!c.warning.empty()) EXPECT_THAT(report, HasSubstr(c.warning));
    // This holds for every deck, including those allowed to name uncertified modes.
    EXPECT_THAT(report, Not(HasSubstr("Mancano")));
}

// Each tolerance repeats the RTOL on the deck's own card, so the two must be changed together. The
// deck name becomes the test's suffix and therefore has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Decks, EigenCases,
    ::testing::Values(
        // Bars 5e8 and 1.3e10 times the springs: a basis that once folded two vectors into one.
        Case{"stiff_bars", 6, 1e-8, true, ""},
        // Masses chained by bars 1e12 to 1e16 times their springs: round-off decides the band.
        Case{"rigid_groups_a", 12, 1e-8, false, ""},
        Case{"rigid_groups_b", 8, 1e-6, false, "Rigidezze Troppo Diverse per la Precisione di Calcolo"},
        Case{"rigid_groups_c", 3, 1e-10, false, "Rigidezze Troppo Diverse per la Precisione di Calcolo"},
        Case{"rigid_groups_d", 10, 0.01, false, ""},
        // A subspace as large as the model, certified like any other.
        Case{"whole_model_ten", 3, 0.01, true, "Gruppo dell'Ultima Frequenza:   10 Autovalori,    3 Calcolati"},
        Case{"whole_model_tight", 3, 1e-12, true, ""},
        // The base equations hold the first vector; only the projected solution's own error stood
        // between the value and a proof.
        Case{"tight_cluster", 1, 1e-10, true, ""},
        // Values under a cluster that fills the subspace, found by bisection and inverse iteration.
        Case{"recover_pairs_a", 2, 1e-4, true, "Ritrovati"},
        Case{"recover_pairs_b", 3, 1e-4, true, "Ritrovati"},
        Case{"recover_mixed", 11, 1e-4, true, "Ritrovati"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.deck); });

}  // namespace
}  // namespace klt
