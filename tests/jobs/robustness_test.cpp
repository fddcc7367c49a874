// Damaged decks and work files stop the job with an error code, never a crash or a wrong answer.
#include "common/beam_records.hpp"
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace klt {
namespace {

using test::read_file_bytes;
using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_bytes;
using test::write_file_text;
using ::testing::HasSubstr;

// Returned by value, so a test can cut or replace lines in its own copy and the example on disk
// stays as it is.
std::string example(const std::string& name) {
    return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name);
}

// The deck with its line `line` (1-based) replaced.
std::string with_line(std::string deck, int line, const std::string& text) {
    std::size_t begin = 0;
    for (int i = 1; i < line; ++i) begin = deck.find('\n', begin) + 1;
    const std::size_t end = deck.find('\n', begin);
    // The newline at end is kept, so text comes without one and the lines after it keep their
    // numbers. On a last line without a newline the count runs past the end and replace clips it
    // there.
    return deck.replace(begin, end - begin, text);
}

// The code is padded to three places, so 7 gives "=   7 -". The finished line takes 80 characters
// for codes up to 999, which the buffer holds with its terminator.
std::string error_line(int code) {
    char text[96];
    std::snprintf(text, sizeof text, "Messaggio di Errore del Solutore - Codice di Errore = %3d - Esecuzione Terminata",
                  code);
    return text;
}

// The last line with text, past the closing form feed.
std::string last_line(const std::string& report) {
    // Trailing newlines and form feeds are passed over first: "a\nERR\n\f" gives "ERR". A report
    // with nothing else in it gives an empty string, which then fails the caller's comparison.
    const std::size_t end = report.find_last_not_of("\n\f");
    if (end == std::string::npos) return {};
    const std::size_t newline = report.rfind('\n', end);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return report.substr(begin, end - begin + 1);
}

// One number serves twice: code is both the exit status of the process and the number printed in
// the report's last line.
struct BadDeck {
    const char* what;
    std::string deck;
    int code;
};

std::vector<BadDeck> bad_decks() {
    const std::string cantilever = example("beam_cantilever.dat");
    // The values sit at the ends of the int32 range: -2147483648 has no positive counterpart, and
    // 2147483647 plus a single element of another group no longer fits.
    return {
        {"group count whose sign cannot be dropped", with_line(cantilever, 7, "2 -2147483648 2 0 0 0 0 0"), 7},
        {"element count past 32 bits over the groups", with_line(example("truss3.dat"), 20, "7 2147483647 0"), 9},
    };
}

TEST(Robustness, BadDecksStopWithTheirCode) {
    for (const BadDeck& bad : bad_decks()) {
        SCOPED_TRACE(bad.what);
        TempDir dir;
        write_file_text(dir / "job.dat", bad.deck);
        const auto run = run_keltrano({",job.dat,job"}, dir.path());
        EXPECT_EQ(run.status, bad.code);
        // A missing report becomes an empty string, so the case fails here with a readable
        // difference and the loop goes on to the next deck.
        EXPECT_EQ(last_line(run.report("job.OUT").value_or("")), error_line(bad.code));
    }
}

// Sequential work file: each record is framed by its int32 byte count.
struct WorkFile {
    std::vector<std::byte> bytes;

    // Records count from 0. Each takes its data plus 8 bytes, one int32 count before and one
    // after, and the final 4 steps over the leading count. After a first record of 8 data bytes,
    // record 1 has its data at 16 + 4 = 20.
    std::size_t record_start(int record) const {  // byte of the record's first data word
        std::size_t at = 0;
        for (int r = 0; r < record; ++r) at += 8 + static_cast<std::size_t>(word_at(at));
        return at + 4;
    }
    std::int32_t word_at(std::size_t at) const {
        std::int32_t v;
        // Copied byte by byte because the buffer holds raw bytes, not int32 objects.
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::int32_t word(int record, int word) const { return word_at(record_start(record) + 4 * std::size_t(word)); }
    // Overwrites one word in place. The record keeps its length and its two counts, so the file
    // still reads as well framed and just the value is wrong.
    void set_word(int record, int word, std::int32_t value) {
        std::memcpy(bytes.data() + record_start(record) + 4 * std::size_t(word), &value, 4);
    }
};

// A finished job whose work files are damaged before the results phase runs again.
struct Restart {
    TempDir dir;
    // The full run leaves the work files that the tests then damage. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor does not allow.
    explicit Restart(const std::string& deck) {
        write_file_text(dir / "job.dat", deck);
        EXPECT_EQ(run_keltrano({",job.dat,job"}, dir.path()).status, 0);
    }
    // Gives a copy in memory; changes reach the disk only through save.
    WorkFile file(const std::string& name) const { return {read_file_bytes(dir / name)}; }
    void save(const std::string& name, const WorkFile& f) const { write_file_bytes(dir / name, f.bytes); }
    test::RunResult run(const std::string& keyword) const {
        // The keyword goes before the first comma, the place the constructor's run leaves empty,
        // and selects the phase to start from.
        return run_keltrano({keyword + ",job.dat,job"}, dir.path());
    }
};

// The status block is record 2 of the job control file: word 15 the node count, 23 the equation count.
constexpr int status_record = 1;

// Each case spoils one word and expects status 99 with the text of one particular check, so a
// failure caught by some other check does not pass.
TEST(Robustness, DamagedJobControlFileIsAnIoErrorBeforeAnyArrayIsSized) {
    struct Case {
        const char* what;
        int record, word;
        std::int32_t value;
        const char* keyword;
        const char* reason;
    };
    // Record and word are indices from 0 here, so 14 is the status block's word 15 and 22 its word
    // 23.
    const Case cases[] = {
        {"node count past the node records", status_record, 14, 2000000000, "STRES",
         "record dei nodi incoerenti col numero di nodi"},
        {"negative band", status_record, 15, -1, "EIGEN", "blocco di stato dei moduli incoerente"},
        {"equations past the stored blocks", status_record, 22, 3, "EIGEN", "blocco di stato dei moduli incoerente"},
        {"load cases past the block budget", status_record, 23, 2000000000, "STRES",
         "blocco di stato dei moduli incoerente"},
        {"node order past the node count", 3, 0, 2000000000, "STRES", "ordine dei nodi fuori misura"},
        {"equation table past the equations", 4, 1, 99, "STRES", "tabella delle equazioni fuori misura"},
    };
    const Restart job(example("spring_chain_modes.dat"));
    const WorkFile good = job.file("job.008");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the good file, so damage does not pile up from one case to the
        // next.
        WorkFile damaged = good;
        damaged.set_word(c.record, c.word, c.value);
        job.save("job.008", damaged);
        const auto run = job.run(c.keyword);
        EXPECT_EQ(run.status, 99);
        EXPECT_THAT(run.err, HasSubstr(c.reason));
    }
}

// The same node check as for STRES must also hold when a spectrum job restarts at EIGEN, here with
// a negative count instead of one that is too large.
TEST(Robustness, SpectrumRestartChecksTheNodeCountAgainstTheNodeRecords) {
    // Two springs along X with unit masses; the spectrum card follows EIGEN (analysis code 3).
    std::string deck = "INPUT\nChain\n3 -1 0 0 3 0 0 0\n1 1 1 1 1 1 1 0 0 0 0 0\n2 0 1 1 1 1 1 1 0 0 0 0\n"
                       "3 0 1 1 1 1 1 2 0 0 0 0\nTRUSS\n1 2 1\n1 100 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) deck += "0 0 0 0 0 0 0 0\n";
    deck += "1 1 2 1 0 0\n2 2 3 1 0 0\nSOLVE\n2 0 1 0 0 0 0 0\n3 0 1 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
            "EIGEN\n2 1 0 0 0 0\n2 -1 1 0 0 9.81 1 0 0 0.05 0 0\nEND\n";
    const Restart job(deck);
    WorkFile control = job.file("job.008");
    control.set_word(status_record, 14, -1);
    job.save("job.008", control);
    const auto run = job.run("EIGEN");
    EXPECT_EQ(run.status, 99);
    EXPECT_THAT(run.err, HasSubstr("record dei nodi incoerenti col numero di nodi"));
}

TEST(Robustness, StressRecordLocationPastTheEquationsIsAnIoError) {
    const Restart job(example("beam_cantilever.dat"));
    // Record 2 is the element's: ND, NS, material, NV, NW, NNZ, NW bitmap words, ND locations.
    WorkFile stress = job.file("job.001");
    // The six counts fill words 0 to 5 and the bitmap follows, so the first location is at 6 + NW,
    // with NW read from word 4. With NW = 2 that is word 8.
    stress.set_word(1, 6 + stress.word(1, 4), 1000);
    job.save("job.001", stress);
    const auto run = job.run("STRES");
    EXPECT_EQ(run.status, 99);
    EXPECT_THAT(run.err, HasSubstr("numero di equazione"));
}

// The element stress file of a one-group job replaced by one element of `type` with `rows` stress
// rows and `values` (six freedoms without equations).
void write_one_element(const std::filesystem::path& path, int type, int rows, const std::vector<double>& values) {
    // The old file is replaced whole, so nothing of the job's own elements or of an earlier case
    // remains.
    auto file = RecordFile::open_sequential(path, 1, FileStatus::replace);
    GroupHeader header{};
    header[0] = type;
    header[1] = 1;
    write_group_header(file, header);
    write_stress_record(file, ElementStressRecord{.stress_rows = rows, .material = 1,
                                                  .location = std::vector<std::int32_t>(6, 0), .values = values});
    // Closed before returning, since the caller next starts a run that reads this file.
    file.close();
}

TEST(Robustness, ElementStressRecordsThatDoNotFitTheirTypeAreIoErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values of an element with six freedoms: NS x 6 recovery, 8 NS load-set terms, then `tail`.
    const auto record = [](int rows, std::vector<double> tail) {
        // Six recovery values and eight load-set terms make 14 per row: with 4 rows the tail
        // starts at index 56.
        std::vector<double> v(static_cast<std::size_t>(rows * 14), 0.0);
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // A shell has a fixed layout of 230 values whatever its rows. The corner count is stored as a
    // real, which is why it can be NaN.
    const auto shell = [](double corners) {
        std::vector<double> v(230, 0.0);
        v[228] = 0.1;  // thickness
        v[229] = corners;
        return v;
    };
    const auto beamx = [&](int at, double value) {
        std::vector<double> tail(beam_tail_size, 0.0);
        tail[393] = 1.0;                       // flexible length
        tail[397] = 1.0, tail[398] = 2.0;      // nodes I and J
        tail[static_cast<std::size_t>(at)] = value;
        return record(12, tail);
    };
    struct Case {
        const char* what;
        int type, rows;
        std::vector<double> values;
        bool damaged;
    };
    // The undamaged rows show that the builders make records the solver accepts, so the rejections
    // beside them come from the one thing changed. NaN and 1e300 are there because neither can be
    // converted to an int.
    const std::vector<Case> cases = {
        {"shell with four corners", 6, 6, shell(4), false},
        {"shell with a negative corner count", 6, 6, shell(-1), true},
        {"shell with five corners", 6, 6, shell(5), true},
        {"shell with a NaN corner count", 6, 6, shell(nan), true},
        {"shell with five stress rows", 6, 5, shell(4), true},
        {"shell one value short", 6, 6, std::vector<double>(229, 3.0), true},
        {"plane with two stress points", 4, 8, record(8, {11000}), false},
        {"plane with five stress rows", 4, 5, record(5, {10000}), true},
        {"membrane with 24 stress rows", 3, 24, record(24, {11111}), true},
        {"plane with a mask past every point", 4, 4, record(4, {1e300}), true},
        {"plane without its mask", 4, 4, record(4, {}), true},
        {"solid with a face", 5, 12, record(12, {3}), false},
        {"solid with seven stress rows", 5, 7, record(7, {0}), true},
        {"solid with face 7", 5, 12, record(12, {7}), true},
        {"solid with a NaN face", 5, 6, record(6, {nan}), true},
        {"BEAMX with one station count too many", 2, 12, beamx(396, 10), true},
        {"BEAMX with a station count no int holds", 2, 12, beamx(396, 1e300), true},
        {"BEAMX with node I 0", 2, 12, beamx(397, 0), true},
        {"BEAMX with node J past the nodes", 2, 12, beamx(398, 4), true},
        {"BEAMX with a negative release code", 2, 12, beamx(399, -1), true},
        {"truss without its tail", 1, 1, record(1, {}), true},
        {"boundary with a tail", 7, 2, record(2, {1}), true},
        {"unknown element type", 9, 1, record(1, {}), true},
    };
    std::string deck = example("two_bar_truss.dat");  // three nodes, one truss group
    // The search runs from the end to find the closing END card, and STRES goes in before it so
    // that the first run includes the results phase.
    deck.replace(deck.rfind("END"), 3, "STRES\n0\nEND");
    const Restart job(deck);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the stress file changes; the other work files still describe the three-node truss,
        // so node J = 4 is out of range.
        write_one_element(job.dir / "job.001", c.type, c.rows, c.values);
        const auto run = job.run("STRES");
        if (!c.damaged) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 99);
        // The message must name the stress file, which ties the failure to the record just
        // written.
        EXPECT_THAT(run.err, HasSubstr("job.001"));
    }
}

}  // namespace
}  // namespace klt
