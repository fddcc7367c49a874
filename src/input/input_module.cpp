// The INPUT module: title, control card and nodes of a model, and the node records of the job.
#include "input/input_module.hpp"

#include "common/control_file.hpp"
#include "input/connectivity_prescan.hpp"
#include "input/nodal_data.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/inactive_element.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/memory.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace klt {

namespace {

constexpr std::size_t title_columns = 72;
constexpr int harmonic_analysis = 2;   // a static run whose block_size word carries the frequency
constexpr int last_analysis_code = 3;
constexpr int work_slices = 8;         // six table columns, numbering order, order values
constexpr int header_records = 3;
// The node tables (eight words), the coordinates (four doubles) and the numbering sort's scratch.
constexpr std::uint64_t bytes_per_node = 8 * 4 + 4 * 8 + 16;

struct ControlCard {
    std::int32_t node_count = 0;
    std::int32_t groups = 0;        // 0 or negative: three freedoms per node
    std::int32_t load_cases = 0;
    std::int32_t node_order_option = 0;
    std::int32_t analysis_code = 0;
    std::int32_t subspace_size = 0;
    float frequency = 0;
    std::int32_t spare = 0;
};

std::string read_title(CardReader& cards) {
    std::string line;
    if (!cards.input().next_line(line)) report_solver_error(input_card);
    line.resize(title_columns, ' ');
    return line;
}

ControlCard read_control_card(CardReader& cards) {
    ControlCard c;
    cards.next().read(c.node_count, c.groups, c.load_cases, c.node_order_option, c.analysis_code, c.subspace_size,
                      c.frequency, c.spare);
    if (c.load_cases < 0 || c.node_count < 1 || c.analysis_code < 0 || c.analysis_code > last_analysis_code ||
        c.subspace_size < 0)
        report_solver_error(input_control_card);
    // The group count is stored without its sign; the one value whose sign cannot be dropped is refused.
    if (c.groups == std::numeric_limits<std::int32_t>::min()) report_solver_error(input_control_card);
    if (c.analysis_code != harmonic_analysis) c.frequency = 0;
    return c;
}

void echo_control_card(Listing& listing, const ModuleStatusBlock& status, const ControlCard& c) {
    listing.list_line(std::string_view{}, 1, 0);
    listing.list_line("TIT.:  " + status.title, 0, style_blue);
    listing.list_line(std::string_view{}, 2, 0);
    const std::pair<std::string_view, std::int32_t> counts[] = {
        {"Numero di Nodi             = ", status.node_count},
        {"Numero di Casi di Carico   = ", status.load_case_count},
        {"Numero di Gruppi Elementi  = ", status.group_count},
        {"Codice di Analisi          = ", c.analysis_code},
        {"Dimensione Max Sottospazio = ", status.subspace_size},
    };
    for (const auto& [text, value] : counts) {
        listing.list_line(std::string(text) + field_i(value, 6), 0, style_dark_blue);
        listing.list_line(std::string_view{}, 1, 0);
    }
    listing.list_line("Frequenza Carichi Armonici = " + field_f(c.frequency, 10, 5), 0, style_dark_blue);
}

// Every record of the node data must fit a 4-byte byte count: 12 bytes per node for the table.
bool node_records_fit(std::int64_t node_count) {
    return node_count <= std::numeric_limits<std::int32_t>::max() / 12;
}

void empty_file(RecordFile& file) {
    file.rewind();
    file.end_file();
}

}  // namespace

void run_input_module(Job& job) {
    ModuleStatusBlock& status = job.status;
    Listing& listing = job.listing;

    job.show_status("Input");
    RecordFile& stiffness = job.units.open_sequential(element_stiffness_unit, job.work_file(element_stiffness_unit),
                                                      FileStatus::unknown);
    RecordFile& stress = job.units.open_sequential(element_stress_unit, job.work_file(element_stress_unit),
                                                   FileStatus::unknown);
    status.title = read_title(job.cards);
    empty_file(stiffness);
    empty_file(stress);
    job.linked_masses.clear();

    const ControlCard control = read_control_card(job.cards);
    const int node_count = control.node_count;
    status.node_count = control.node_count;
    status.load_case_count = control.load_cases;
    status.analysis_code = control.analysis_code;
    status.subspace_size = control.subspace_size;
    status.set_harmonic_frequency(control.frequency);
    status.dof_per_node = control.groups < 1 ? 3 : 6;
    status.group_count = control.groups < 1 ? -control.groups : control.groups;

    listing.page_check(15);
    echo_control_card(listing, status, control);
    if (status.analysis_code == harmonic_analysis) status.analysis_code = 0;

    // A node count whose tables could never be held stops here, before any of them is had; the
    // tables themselves cost memory only as the node cards fill them.
    if (!node_records_fit(node_count) || !memory_can_hold(static_cast<std::uint64_t>(node_count), bytes_per_node))
        report_solver_error(input_allocation);
    ZeroedArray<std::int32_t> work;
    std::optional<NodeCoordinates> nodes;
    try {
        work = ZeroedArray<std::int32_t>(static_cast<std::size_t>(work_slices) * node_count);
        nodes.emplace(node_count);
    } catch (const std::bad_alloc&) {
        report_solver_error(input_allocation);
    } catch (const std::length_error&) {
        report_solver_error(input_allocation);
    }
    // Slices of node_count words: 0-5 the table columns, 6 the numbering order, 7 the order values.
    const std::span<std::int32_t> all = work;
    const auto slice = [&](int first, int count) {
        return all.subspan(static_cast<std::size_t>(first) * node_count, static_cast<std::size_t>(count) * node_count);
    };

    int option = control.node_order_option;
    if (option > 0) {
        prescan_connectivity(job, all, node_count, status.group_count, option);
        std::ranges::copy(slice(0, 1), slice(7, 1).begin());
        std::ranges::fill(slice(0, 7), 0);  // the pre-scan's scratch
    }

    listing.page_check(0);
    status.equation_count =
        read_nodal_data(job, *nodes, slice(0, 6), slice(6, 1), slice(7, 1), option, status.dof_per_node);

    status.first_x = nodes->x[0];
    status.first_t = nodes->t[0];
    status.node_data_flags() = 0;
    status.max_bandwidth = 0;
    status.groups_done = 0;
    status.element_count = 0;
    listing.page_check(0);
    status.page_number = listing.page_number();

    const auto control_file = job.job_control_file();
    update_work_file_header(job.units, control_file, job_control_unit, status);
    RecordFile& file = job.units.open_sequential(job_control_unit, control_file, FileStatus::old_file);
    file.skip_records(header_records);
    const auto n = static_cast<std::int64_t>(node_count);
    write_int_record(file, slice(6, 2), 2 * n);
    write_int_record(file, slice(0, 3), 3 * n);
    if (status.dof_per_node == 6)
        write_int_record(file, slice(3, 3), 3 * n);
    else
        file.write_repeated(std::int32_t{0}, static_cast<std::size_t>(3 * n));
    for (const auto* column : {&nodes->x, &nodes->y, &nodes->z, &nodes->t}) write_real_record(file, *column, n);

    job.units.close(element_stress_unit);
    job.units.close(element_stiffness_unit);
    job.units.close(job_control_unit);
}

}  // namespace klt
