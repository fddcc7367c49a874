// Runs a deck in-process and keeps what a BEAM group leaves: report, element records, status.
#pragma once
#include "app/modules.hpp"
#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"
#include "support/report_text.hpp"
#include "support/temp_dir.hpp"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace klt::test {

// If `exit_status` is not zero, the three record vectors stay empty, so check it before reading
// them.
struct BeamJobRun {
    int exit_status = 0;
    std::string report;  // date and time masked
    std::vector<ElementStiffnessRecord> stiffness;
    std::vector<ElementStressRecord> stress;
    std::vector<GroupHeader> group_headers;

    std::vector<std::string> lines() const { return test::report_lines(report); }
    // The `test::` prefix is needed: an unqualified call would find the member of the same name
    // and not the free function.
    std::string last_report_line() const { return test::last_report_line(report); }
    std::vector<std::string> table_rows(const std::string& title) const { return test::table_rows(report, title); }
    std::string line_starting(const std::string& prefix) const { return test::line_starting(report, prefix); }
};

// `deck` is the whole input file; no screen, no pause, no form feeds.
inline BeamJobRun run_beam_deck(const std::string& deck) {
    TempDir dir;
    write_file_text(dir / "T.DAT", deck);
    ProgramEnvironment environment;
    environment.arguments = {",T.DAT,T.OUT", "/A", "/C", "/O", "/S"};
    environment.current_folder = dir.path();
    environment.home = dir.path();
    std::ostringstream out, err;
    std::istringstream in;
    SharedWords words;
    BeamJobRun run;
    {
        // The inner block ends the life of the user interface before the report file is read.
        HeadlessUi ui(out, err, in, false);
        run.exit_status = main_program(environment, ui, words, shipped_modules());
    }
    // Masking the date and time lets reports of different runs be compared as text. The pattern is
    // compiled once and shared by later calls.
    static const std::regex stamp(R"(Data: \d\d\.\d\d\.\d{4}     Ora: \d\d:\d\d:\d\d)");
    run.report = std::regex_replace(read_file_text(dir / "T.OUT"), stamp, "Data: dd.mm.yyyy     Ora: hh:mm:ss");
    if (run.exit_status != 0) return run;

    const RecordLimits limits;
    // Looking at the next length does not consume the record; the read call advances the file, and
    // a negative length marks its end.
    RecordFile stiffness = RecordFile::open_sequential(dir / "T.010", 10, FileStatus::old_file);
    while (stiffness.next_record_length() >= 0) run.stiffness.push_back(read_stiffness_record(stiffness, limits));
    RecordFile stress = RecordFile::open_sequential(dir / "T.001", 1, FileStatus::old_file);
    // Headers and stress records share one file and are told apart by length alone: 14 words of 4
    // bytes make 56. A stress record of that length would be taken for a header.
    constexpr std::int64_t header_bytes = 14 * 4;
    for (std::int64_t length; (length = stress.next_record_length()) >= 0;) {
        if (length == header_bytes) run.group_headers.push_back(read_group_header(stress));
        else run.stress.push_back(read_stress_record(stress, limits));
    }
    return run;
}

}  // namespace klt::test
