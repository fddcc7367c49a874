// Runs a whole job in-process in a temporary folder and reads back its report and work files.
#pragma once
#include "app/modules.hpp"
#include "common/control_file.hpp"
#include "platform/record_file.hpp"
#include "support/run_keltrano.hpp"
#include "support/report_text.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace klt::test {

struct JobRun {
    int exit_status = 0;
    std::string report;                 // dates and times masked
    std::vector<std::byte> control;     // <job>.008 whole
    ModuleStatusBlock status;           // record 2 as stored
    std::vector<std::string> lines() const { return test::report_lines(report); }
    std::string last_report_line() const { return test::last_report_line(report); }
    // The control file after its 512-byte header.
    std::vector<std::byte> node_records() const {
        return control.size() <= 512 ? std::vector<std::byte>{}
                                      : std::vector<std::byte>(control.begin() + 512, control.end());
    }
    // Rows of a report table: the lines after its title, two blanks, two (or one) heading lines
    // and a blank, up to the next blank line.
    std::vector<std::string> table_rows(const std::string& title) const {
        auto all = lines();
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] != title) continue;
            std::size_t j = i + 3;
            while (j < all.size() && !all[j].empty()) ++j;  // heading lines
            for (++j; j < all.size() && !all[j].empty(); ++j) rows.push_back(all[j]);
            return rows;
        }
        return rows;
    }
};

// `deck` is the whole input file; the job runs with no screen, no pause and no form feeds.
inline JobRun run_deck(const std::string& deck) {
    TempDir dir;
    write_file_text(dir / "T.DAT", deck);
    const RunResult result = run_in_process({",T.DAT,T.OUT", "/A", "/C", "/O", "/S"}, dir.path(), shipped_modules());
    JobRun run;
    run.exit_status = result.status;
    run.report = result.report("T.OUT").value_or("");
    run.control = read_file_bytes(dir / "T.008");
    if (run.control.size() >= 512)
        run.status = ModuleStatusBlock::decode(std::span<const std::byte, 256>(run.control.data() + 140, 256));
    return run;
}

// Framed sequential records as the job control file holds them.
inline void append_record(std::vector<std::byte>& out, const void* data, std::size_t bytes) {
    std::byte count[4];
    put_i32(count, static_cast<std::int32_t>(bytes));
    out.insert(out.end(), count, count + 4);
    const auto* p = static_cast<const std::byte*>(data);
    out.insert(out.end(), p, p + bytes);
    out.insert(out.end(), count, count + 4);
}
inline void append_ints(std::vector<std::byte>& out, const std::vector<std::int32_t>& v) {
    std::vector<std::byte> data(4 * v.size());
    for (std::size_t i = 0; i < v.size(); ++i) put_i32(data.data() + 4 * i, v[i]);
    append_record(out, data.data(), data.size());
}
inline void append_reals(std::vector<std::byte>& out, const std::vector<double>& v) {
    std::vector<std::byte> data(8 * v.size());
    for (std::size_t i = 0; i < v.size(); ++i) put_f64(data.data() + 8 * i, v[i]);
    append_record(out, data.data(), data.size());
}

}  // namespace klt::test
