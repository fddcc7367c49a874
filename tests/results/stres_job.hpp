// A job in a temporary folder for the results module: hand-built work files and an in-process run.
#pragma once
#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"
#include "support/temp_dir.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace klt::test {

// Records 4 to 10 of the job control file, and what SOLVE appends after them.
struct ModelRecords {
    // Its length sets NN for the whole control file.
    std::vector<std::int32_t> order;      // numbering order
    std::vector<std::int32_t> equations;  // 6 NN, freedom by freedom
    std::vector<double> x, y, z;
    std::vector<double> combination;      // 11 per load case
    int mass_ratio_records = 0;
    // Each inner vector becomes one record of exactly its own length, the values of one case after
    // those of the other, as in the truss with 3 rows and 2 cases: 6 values.
    std::vector<std::vector<double>> solution_blocks;
};

// Member order matters. The listing takes the ui, words and status, and the job takes nearly
// everything, so each stands after what it is built from; the folder comes first and is therefore
// removed last.
class StresJob {
public:
    explicit StresJob(const std::string& cards_text)
        : ui_(out_, err_, in_, false), listing_(ui_, words_, status_), cards_(TextInput::from_text(cards_text)),
          job_{units_, cards_, listing_, status_, words_, settings_, ui_} {
        settings_.current_folder = dir_.path();
        settings_.job_name = "JOB";
        words_.set_run_option(3, -1);  // report only
        words_.output_state = 1;
        // A fixed clock keeps the report text the same on every run; it is set before the report
        // opens.
        listing_.set_clock([] {
            std::tm t{};
            t.tm_mday = 1;
            t.tm_year = 100;
            return t;
        });
        listing_.open_report(dir_ / "JOB.OUT");
    }

    Job& job() { return job_; }
    SharedWords& words() { return words_; }
    std::filesystem::path file(const std::string& extension) const { return dir_ / ("JOB" + extension); }

    // The status goes into the file only, not into status_, so a run has to get its counts by
    // reading the file back. Record order is the format here, since the reader has only the
    // sequence to go by.
    void write_control_file(const ModuleStatusBlock& status, const ModelRecords& m) const {
        auto f = RecordFile::open_sequential(file(".008"), 8, FileStatus::replace);
        write_work_file_header(f, JobControlRecord{}, status);
        const auto nn = static_cast<std::int64_t>(m.order.size());
        std::vector<std::int32_t> order = m.order;
        // The record holds 2 NN integers; the second half is zero.
        order.resize(2 * order.size(), 0);
        write_int_record(f, order, 2 * nn);
        write_int_record(f, m.equations, 3 * nn);
        // The 6 NN equation numbers are split over two records, freedoms 1-3 and then 4-6. The
        // vector must hold all 6 NN entries even when rotations are unused, or the second record
        // would read past its end.
        write_int_record(f, std::span(m.equations).subspan(3 * m.order.size()), 3 * nn);
        for (const auto* c : {&m.x, &m.y, &m.z, &m.x}) write_real_record(f, *c, nn);  // T: any values
        // Without load cases there is no combination record at all, not an empty one; the modes
        // test clears the vector for this.
        if (!m.combination.empty())
            write_real_record(f, m.combination, static_cast<std::int64_t>(m.combination.size()));
        for (int b = 0; b < m.mass_ratio_records; ++b) write_real_record(f, std::vector<double>{9.0}, 1);
        for (const auto& block : m.solution_blocks)
            write_real_record(f, block, static_cast<std::int64_t>(block.size()));
    }

    void write_elements(const std::vector<ElementStiffnessRecord>& elements) const {
        auto k = RecordFile::open_sequential(file(".010"), 10, FileStatus::replace);
        for (const auto& e : elements) write_stiffness_record(k, e);
        // The temporary is dropped at once and leaves an empty file. A test that skips this method
        // has to create .001 itself.
        RecordFile::open_sequential(file(".001"), 1, FileStatus::replace);
    }

    // The report so far, without the page headings' date line.
    std::string report() {
        // Closing first gets the buffered text onto the disk, so call this after the run has
        // finished.
        listing_.close_report();
        return read_file_text(dir_ / "JOB.OUT");
    }

private:
    TempDir dir_;
    std::ostringstream out_, err_;
    std::istringstream in_;
    HeadlessUi ui_;
    SharedWords words_;
    ModuleStatusBlock status_;
    JobSettings settings_;
    UnitTable units_;
    Listing listing_;
    CardReader cards_;
    Job job_;
};

// Lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    // Blank lines stay as empty strings, so a test can count rows down from a heading; a final
    // newline adds no extra line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The whole line must match, leading blanks included, so a number shifted by one column fails the
// test.
inline bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : lines_of(text))
        if (l == line) return true;
    return false;
}

}  // namespace klt::test
