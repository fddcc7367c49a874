// A job folder with the node records an INPUT run leaves, for running element modules on it.
#pragma once
#include "common/beam_records.hpp"
#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace klt::test {

struct ModelNode {
    double x = 0, y = 0, z = 0;
    std::array<int, 6> equations{};  // node equation table values, freedoms 1..6
    double t = 0;                    // node temperature, for the continuum modules
};

struct Model {
    std::vector<ModelNode> nodes;
    int group_count = 1;
    int load_case_count = 1;
    int analysis_code = 0;
    int groups_done = 0;
    int node_data_flags = 0;  // status block word 10
    double first_x = 0, first_t = 0;
};

// Nodes on the X axis at 0, 1, 2, ..., every freedom restrained.
inline Model line_of_nodes(int count) {
    Model m;
    for (int n = 0; n < count; ++n) m.nodes.push_back({static_cast<double>(n), 0, 0, {}});
    return m;
}

class LineJob {
public:
    static constexpr const char* name = "T";

    explicit LineJob(const Model& model) {
        const int n = static_cast<int>(model.nodes.size());
        ModuleStatusBlock block;
        block.node_count = n;
        block.group_count = model.group_count;
        block.groups_done = model.groups_done;
        block.load_case_count = model.load_case_count;
        block.analysis_code = model.analysis_code;
        block.dof_per_node = 6;
        block.page_number = 1;
        block.node_data_flags() = model.node_data_flags;
        block.first_x = model.first_x;
        block.first_t = model.first_t;
        auto control = RecordFile::open_sequential(file(".008"), 8, FileStatus::replace);
        write_work_file_header(control, JobControlRecord{}, block);
        std::vector<std::int32_t> order(2 * n), low, high;
        std::vector<double> x, y, z, t;
        for (int f = 0; f < 6; ++f)
            for (const auto& node : model.nodes) (f < 3 ? low : high).push_back(node.equations[f]);
        for (const auto& node : model.nodes) {
            x.push_back(node.x);
            y.push_back(node.y);
            z.push_back(node.z);
            t.push_back(node.t);
        }
        control.write(std::span<const std::int32_t>(order));
        control.write(std::span<const std::int32_t>(low));
        control.write(std::span<const std::int32_t>(high));
        for (const auto* v : {&x, &y, &z, &t}) control.write(std::span<const double>(*v));
        control.close();
        write_file_bytes(file(".001"), {});
        write_file_bytes(file(".010"), {});
    }

    std::filesystem::path file(const std::string& extension) const { return dir_ / (std::string(name) + extension); }

    // Runs a module in-process on `deck`, the input standing after its keyword line. Returns the
    // solver error code, or nothing at a normal end; `next_line` is the line the command reader
    // would read next.
    std::optional<int> run(const std::function<void(Job&)>& module, const std::string& deck) {
        UnitTable units;
        CardReader cards(TextInput::from_text(deck));
        SharedWords words;
        std::ostringstream out, err;
        std::istringstream in;
        HeadlessUi ui(out, err, in, false);
        ModuleStatusBlock status;
        Listing listing(ui, words, status);
        listing.open_report(file(".OUT"));
        words.output_state = 1;
        JobSettings settings;
        settings.start_up_table[4] = interface_mode;
        settings.current_folder = dir_.path();
        settings.job_name = name;
        Job job{units, cards, listing, status, words, settings, ui};
        std::optional<int> code;
        try {
            module(job);
        } catch (const SolverError& e) {
            code = e.code();
        }
        units.close_all();
        listing.close_report();
        std::string line;
        next_line = cards.input().next_line(line) ? std::optional<std::string>(line) : std::nullopt;
        return code;
    }

    ModuleStatusBlock status() const {
        auto control = RecordFile::open_sequential(file(".008"), 8, FileStatus::old_file);
        return read_module_status_block(control);
    }

    std::vector<ElementStiffnessRecord> stiffness_records() const {
        auto f = RecordFile::open_sequential(file(".010"), 10, FileStatus::old_file);
        std::vector<ElementStiffnessRecord> records;
        while (!f.at_end()) records.push_back(read_stiffness_record(f, {}));
        return records;
    }

    // The element stress file: group headers (as records of 14 words), stress records and the
    // station records that follow the stress records of BEAMX elements with stations.
    struct StressFile {
        std::vector<GroupHeader> headers;
        std::vector<ElementStressRecord> records;
        std::vector<std::vector<double>> stations;  // unpacked, in file order
    };
    StressFile stress_file() const {
        auto f = RecordFile::open_sequential(file(".001"), 1, FileStatus::old_file);
        StressFile s;
        while (!f.at_end()) {
            if (f.next_record_length() == 56) {
                s.headers.push_back(read_group_header(f));
                continue;
            }
            s.records.push_back(read_stress_record(f, {}));
            const ElementStressRecord& r = s.records.back();
            const std::size_t head = static_cast<std::size_t>(r.stress_rows) * (r.location.size() + 8);
            if (s.headers.empty() || s.headers.back()[0] != 2 || r.values.size() != head + beam_tail_size) continue;
            const auto tail = decode_beam_tail(std::span(r.values).subspan(head).first<beam_tail_size>());
            if (tail && tail->station_count > 0) s.stations.push_back(read_station_record(f));
        }
        return s;
    }

    std::string report() const { return read_file_text(file(".OUT")); }

    std::optional<std::string> next_line;
    int interface_mode = 0;  // 1..3 for /V, /Y, /Z

private:
    TempDir dir_;
};

// A whole job through the built program: an INPUT block of three nodes (1 and 3 both at the
// origin, node 2 at (1, 0, 0) free in X and Y, three freedoms per node, one group, one load
// case) followed by `blocks`. Returns the exit status and the last non-blank report line.
struct ProgramRun {
    int exit_status = -1;
    std::string last_report_line;
};

inline ProgramRun run_three_node_job(const std::string& blocks) {
    TempDir dir;
    write_file_text(dir / "T.DAT", "INPUT\nTre nodi\n3 -1 1 0 0 0 0 0\n"
                                   "1 1 1 1 0 0 0 0 0 0 0 0\n"
                                   "2 0 0 1 0 0 0 1 0 0 0 0\n"
                                   "3 1 1 1 0 0 0 0 0 0 0 0\n" +
                                       blocks + "END\n");
    const RunResult run = run_keltrano({",T.DAT,T.OUT"}, dir.path());
    ProgramRun out;
    out.exit_status = run.status;
    std::istringstream report(run.report("T.OUT").value_or(""));
    for (std::string line; std::getline(report, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
        if (!line.empty()) out.last_report_line = line;
    }
    return out;
}

}  // namespace klt::test
