// The frame every element module shares: driver and group loop, per-element records, line-element generation.
#include "elements/element_frame.hpp"

#include "common/element_records.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/inactive_element.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace klt {

namespace {

// Runs an element module over its consecutive groups and gives the modules their common steps. The
// driver opens the work files, reads the status block and the node data once, then runs the
// module's worker for each group until the next input line is no longer the keyword. A worker
// numbers its elements through generate_elements, fills an ElementWorkArea, sets the equation
// numbers with locate_element and ends with finish_element, which applies rigid offsets and writes
// the records. Counts, bandwidth and page number gather in job.status, which is written back to
// the control file last.
constexpr std::size_t keyword_columns = 32;

// Node records 5 to 9 (10 with temperatures) after the three header records and the node order.
NodeData read_node_data(RecordFile& control, ModuleStatusBlock& status, const ElementModuleSpec& module) {
    NodeData nodes;
    const int n = status.node_count;
    const int flags = status.node_data_flags();
    nodes.node_count = n;
    // For a module that accepts both short forms, flags 1 means one x for all nodes, 2 one
    // temperature, and 3 both. The arrays are still filled to full length, so users of x and t
    // need not tell the cases apart.
    nodes.single_x = module.honours_single_x && flags != 0 && flags != 2;
    nodes.single_t = module.reads_temperatures && flags >= 2;
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    try {
        nodes.equations.resize(6 * count);
        nodes.x.resize(count);
        nodes.y.resize(count);
        nodes.z.resize(count);
        if (module.reads_temperatures) nodes.t.resize(count);
    } catch (const std::bad_alloc&) {
        report_solver_error(module.allocation_error);
    } catch (const std::length_error&) {
        report_solver_error(module.allocation_error);
    }
    const std::int64_t three = 3 * std::int64_t{n};
    control.skip_record();  // node order
    read_int_record(control, std::span<std::int32_t>(nodes.equations).first(3 * count), three);
    read_int_record(control, std::span<std::int32_t>(nodes.equations).subspan(3 * count), three);
    if (nodes.single_x) {
        // The x record is passed over even when unused, because y and z follow it in the file. The
        // temperature record comes last and needs no such skip.
        control.skip_record();
        std::fill(nodes.x.begin(), nodes.x.end(), status.first_x);
    } else {
        read_real_record(control, nodes.x, n);
    }
    read_real_record(control, nodes.y, n);
    read_real_record(control, nodes.z, n);
    if (nodes.single_t) std::fill(nodes.t.begin(), nodes.t.end(), status.first_t);
    else if (module.reads_temperatures) read_real_record(control, nodes.t, n);
    return nodes;
}

// True when the next input line is the module keyword again (the line is then consumed);
// otherwise the line is given back to the command reader. At the end of the input nothing is
// given back: the command reader meets the end as well.
bool next_group_follows(Job& job, std::string_view keyword) {
    std::string line;
    if (!job.cards.input().next_line(line)) return false;
    if (fixed_field(line, keyword_columns) == fixed_field(keyword, keyword_columns)) return true;
    job.cards.backspace();
    return false;
}

void run_group(Job& job, const ElementModuleSpec& module, const NodeData& nodes) {
    ModuleStatusBlock& status = job.status;
    // The job's group count bounds all element groups of all modules: a block beyond it is refused
    // rather than left for the command reader to misread.
    if (status.groups_done >= status.group_count) report_solver_error(module.card_error);
    const GroupCardExtras extras = read_group_card(job.cards, module, status.group_header);
    module.check_card(status.group_header, extras, job.settings.interface_mode());
    // The job's element count is a 4-byte word: a group that would carry it past that is a bad card.
    if (status.group_header[1] > std::numeric_limits<std::int32_t>::max() - status.element_count)
        report_solver_error(module.card_error);
    status.groups_done += 1;
    status.element_count += status.group_header[1];

    ElementGroup group{job, module, nodes, status.groups_done, extras,
                       stress_records_wanted(status.load_case_count, status.analysis_code)};
    if (group.stress_wanted) write_group_header(group.stress_file(), status.group_header);
    try {
        module.worker(group);
    } catch (const std::bad_alloc&) {
        report_solver_error(module.allocation_error);
    } catch (const std::length_error&) {
        report_solver_error(module.allocation_error);
    }
    job.listing.page_check(0);
}

}  // namespace

GroupCardExtras read_group_card(CardReader& cards, const ElementModuleSpec& module,
                                std::span<std::int32_t, 14> header) {
    // Only the module's own words are cleared; for a module with 6 card words, words 7 to 14 keep
    // what they held. The extras are read from the same card after the header words, so the order
    // of the reads is the order of the fields.
    std::fill_n(header.begin(), module.card_words, 0);
    GroupCardExtras extras;
    Card card = cards.next();
    card.read(header.first(static_cast<std::size_t>(module.card_words)));
    switch (module.extras) {
    case CardExtras::none: break;
    case CardExtras::integer: card.read(extras.integer); break;
    case CardExtras::real_and_integer: card.read(extras.real, extras.integer); break;
    }
    return extras;
}

std::span<const std::int32_t, 14> ElementGroup::header() const { return job.status.group_header; }

RecordFile& ElementGroup::stiffness_file() const { return job.units[element_stiffness_unit]; }

RecordFile& ElementGroup::stress_file() const { return job.units[element_stress_unit]; }

void ElementGroup::report_inactive(int element_number) const {
    report_inactive_element(job, element_number, job.status.load_case_count, job.status.analysis_code);
}

// Dividing the limit avoids forming a product that could overflow. With 8-byte values the largest
// accepted count is 268435455. value_bytes must be positive.
std::size_t ElementGroup::checked_size(std::int64_t count, std::int64_t value_bytes) const {
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max() / value_bytes)
        report_solver_error(module.allocation_error);
    return static_cast<std::size_t>(count);
}

void run_element_module(Job& job, const ElementModuleSpec& module) {
    job.show_status(module.status_text);
    // Both element files are positioned at their end, so this module's records are added after
    // those already there.
    job.units.open_sequential(element_stress_unit, job.work_file(element_stress_unit), FileStatus::unknown).seek_end();
    job.units.open_sequential(element_stiffness_unit, job.work_file(element_stiffness_unit), FileStatus::unknown)
        .seek_end();
    RecordFile& control = job.units.open_sequential(job_control_unit, job.job_control_file(), FileStatus::old_file);
    job.status = read_module_status_block(control);
    job.listing.set_page_number(job.status.page_number);

    const NodeData nodes = read_node_data(control, job.status, module);
    // The first group is read without looking for the keyword; the test applies from the second
    // group on.
    do {
        run_group(job, module, nodes);
    } while (next_group_follows(job, module.keyword));

    job.status.page_number = job.listing.page_number();
    // The units are closed first because the header update is given the same control unit number
    // and file. The page number is stored before that, so it is part of the status written.
    job.units.close(element_stress_unit);
    job.units.close(element_stiffness_unit);
    job.units.close(job_control_unit);
    update_work_file_header(job.units, job.job_control_file(), job_control_unit, job.status);
}

// All arrays get their full size once, for the largest number of freedoms an element can reach. A
// capacity of 72 gives 72 * 73 / 2 = 2628 stiffness terms and 8 * 72 = 576 load values.
ElementWorkArea::ElementWorkArea(int own_freedoms, int capacity, int max_stress_rows, int tail_values,
                                 int corner_values)
    : freedoms(own_freedoms),
      location(static_cast<std::size_t>(capacity)),
      dof_codes(static_cast<std::size_t>(capacity)),
      own_freedoms_(own_freedoms),
      capacity_(capacity),
      max_stress_rows_(max_stress_rows),
      stress_rows_(max_stress_rows),
      corner_values_(corner_values),
      stiffness_(static_cast<std::size_t>(capacity * (capacity + 1) / 2)),
      loads_(static_cast<std::size_t>(8 * capacity)),
      masses_(static_cast<std::size_t>(capacity)),
      recovery_(static_cast<std::size_t>(max_stress_rows * capacity)),
      terms_(static_cast<std::size_t>(8 * max_stress_rows)),
      corners_(static_cast<std::size_t>(corner_values * max_stress_rows * capacity)),
      tail_(static_cast<std::size_t>(tail_values)) {}

// The freedom count returns to the element's own number, since rigid offsets may have changed it
// for the previous element. The stress row count is kept.
void ElementWorkArea::clear() {
    freedoms = own_freedoms_;
    for (auto* v : {&stiffness_, &loads_, &masses_, &recovery_, &terms_, &corners_, &tail_})
        std::fill(v->begin(), v->end(), 0.0);
    std::fill(location.begin(), location.end(), 0);
    std::fill(dof_codes.begin(), dof_codes.end(), 0);
}

void ElementWorkArea::set_stress_rows(int rows) {
    assert(rows >= 0 && rows <= max_stress_rows_);
    stress_rows_ = rows;
}

// The spans refer to the work area's own storage, so changes made through them take effect here.
// They cover the whole capacity and not just the freedoms in use, which leaves room for freedoms
// added by rigid offsets.
ElementArrays ElementWorkArea::arrays() {
    const auto in_use = [](std::vector<double>& v, std::size_t n) { return std::span<double>(v).first(n); };
    const std::size_t rows = static_cast<std::size_t>(stress_rows_);
    const std::size_t cap = static_cast<std::size_t>(capacity_);
    return ElementArrays{.freedoms = freedoms,
                         .capacity = capacity_,
                         .stress_rows = stress_rows_,
                         .corner_values = corner_values_,
                         .location = location,
                         .dof_codes = dof_codes,
                         .stiffness = stiffness_,
                         .loads = loads_,
                         .masses = masses_,
                         .recovery = in_use(recovery_, rows * cap),
                         .corners = in_use(corners_, static_cast<std::size_t>(corner_values_) * rows * cap)};
}

// The pieces leave out the unused capacity. A triangle packed by columns keeps its first nd
// columns together at the front, but the load sets lie capacity_ apart, so each is cut out
// separately. With 24 freedoms the record holds 300 + 8 * 24 + 24 = 516 values.
ElementWorkArea::StiffnessPieces ElementWorkArea::stiffness_pieces() const {
    const std::size_t nd = static_cast<std::size_t>(freedoms);
    StiffnessPieces pieces;
    pieces[0] = std::span(stiffness_).first(nd * (nd + 1) / 2);
    for (std::size_t set = 0; set < 8; ++set)
        pieces[1 + set] = std::span(loads_).subspan(set * static_cast<std::size_t>(capacity_), nd);
    pieces[9] = std::span(masses_).first(nd);
    return pieces;
}

ElementWorkArea::StressPieces ElementWorkArea::stress_pieces() const {
    const std::size_t rows = static_cast<std::size_t>(stress_rows_);
    const std::size_t nd = static_cast<std::size_t>(freedoms);
    return {std::span(recovery_).first(rows * nd), std::span(terms_).first(8 * rows),
            std::span(corners_).first(static_cast<std::size_t>(corner_values_) * rows * nd), std::span(tail_)};
}

namespace {

template <std::size_t n>
std::vector<double> joined(const std::array<std::span<const double>, n>& pieces) {
    std::vector<double> values;
    for (auto piece : pieces) values.insert(values.end(), piece.begin(), piece.end());
    return values;
}

}  // namespace

std::vector<double> ElementWorkArea::stiffness_values() const { return joined(stiffness_pieces()); }
std::vector<double> ElementWorkArea::stress_values() const { return joined(stress_pieces()); }

// Positions run node by node: with three freedoms per node, freedom 2 of the third node is at
// position 7. A node listed twice, as in a wedge, gets the same equation numbers at both places.
// The work area's capacity must cover all positions.
void locate_element(ElementWorkArea& work, const NodeData& nodes, std::span<const int> element_nodes,
                    int freedoms_per_node) {
    int p = 0;
    for (int node : element_nodes)
        for (int f = 1; f <= freedoms_per_node; ++f, ++p) {
            work.location[p] = nodes.equation(node, f);
            work.dof_codes[p] = dof_code(node, f);
        }
}

void apply_element_rigid_offsets(const ElementGroup& group, ElementWorkArea& work, std::span<const int> element_nodes,
                                 int freedoms_per_node, std::span<const Vec3> hanging) {
    ElementArrays arrays = work.arrays();
    arrays.linked = &group.job.linked_masses;
    arrays.hanging = hanging;
    // The offsets may change the number of freedoms, and arrays holds its own count, so it is
    // copied back for the record writers.
    apply_rigid_offsets(arrays, element_nodes, freedoms_per_node, group.nodes.view());
    work.freedoms = arrays.freedoms;
}

int write_element_records(ElementGroup& group, ElementWorkArea& work, int material, int reaction_flag) {
    const int nd = work.freedoms;
    int smallest = INT_MAX;
    int largest = 0;
    for (int p = 0; p < nd; ++p) {
        const int equation = work.location[p];
        // Equation 0 means the freedom has no equation; its code is negated, and a nonzero
        // reaction_flag negates all codes. The sign is changed in the work area itself, so a
        // second call without locate_element would turn it back.
        if (equation == 0 || reaction_flag != 0) work.dof_codes[p] = -work.dof_codes[p];
        if (equation == 0) continue;
        smallest = std::min(smallest, equation);
        largest = std::max(largest, equation);
    }
    // Equations 12, 15, 0 and 20 give 20 - 12 + 1 = 9, and an element without equations gives 0.
    const int band = largest > 0 ? largest - smallest + 1 : 0;
    auto& max_bandwidth = group.job.status.max_bandwidth;
    max_bandwidth = std::max(max_bandwidth, band);

    const auto location = std::span<const std::int32_t>(work.location).first(static_cast<std::size_t>(nd));
    const auto dof_codes = std::span<const std::int32_t>(work.dof_codes).first(static_cast<std::size_t>(nd));
    write_stiffness_record(group.stiffness_file(), location, work.stiffness_pieces(), reaction_flag, dof_codes,
                           work.record_bytes);
    if (group.stress_wanted)
        write_stress_record(group.stress_file(), work.stress_rows(), material, location, work.stress_pieces(),
                            work.record_bytes);
    return band;
}

int finish_element(ElementGroup& group, ElementWorkArea& work, std::span<const int> element_nodes,
                   int freedoms_per_node, int material, int reaction_flag, std::span<const Vec3> hanging) {
    apply_element_rigid_offsets(group, work, element_nodes, freedoms_per_node, hanging);
    return write_element_records(group, work, material, reaction_flag);
}

void skip_lines(Listing& listing, int lines) { listing.list_line("", lines, style_black); }

void list_group_totals(Listing& listing, const GroupTotals& totals) {
    skip_lines(listing, 2);
    ReportLine line;
    line << "VOLUME =" << field_e(totals.volume, 12, 4, 'D', true) << field_x(8) << "PESO ="
         << field_e(totals.weight, 12, 4, 'D', true) << field_x(8) << "MASSA ="
         << field_e(totals.mass, 12, 4, 'D', true);
    listing.list_line(line, 0, style_dark_blue);
}

// Each element from 1 to element_count is reported once, in rising order, as active or inactive. A
// gap is filled only when a later card arrives, so the last element needs a card of its own.
void generate_elements(const ElementGeneration& rule, const GenerationCardReader& read_card,
                       const ActiveElement& active, const InactiveElement& inactive) {
    assert(rule.nodes_per_element >= 1 && rule.nodes_per_element <= max_element_nodes);
    const std::size_t node_slots = static_cast<std::size_t>(rule.nodes_per_element);
    int next = 1;
    bool have_previous = false;
    std::array<std::int64_t, max_element_nodes> previous{};  // nodes of the last active element
    std::int64_t previous_increment = 1;
    std::array<int, max_element_nodes> generated{};
    while (next <= rule.element_count) {
        const GenerationCard card = read_card();
        if (card.number < 1 || card.number > rule.element_count) report_solver_error(rule.card_error);
        if (card.nodes[0] <= 0) {
            // An inactive card covers the gap before it as well, and leaves the stored nodes
            // unchanged. With active cards 1 and 6 and an inactive card 4, elements 2 to 4 are
            // inactive and element 5 has the nodes of element 1 plus one step.
            for (; next <= card.number; ++next) inactive(next);
            continue;
        }
        if (card.number < next) report_solver_error(rule.card_error);
        if (card.number > next && !have_previous) report_solver_error(rule.card_error);
        const std::int64_t step =
            rule.increment == IncrementFrom::current_card ? card.increment : previous_increment;
        for (; next < card.number; ++next) {
            for (std::size_t k = 0; k < node_slots; ++k) {
                previous[k] += step;
                // The sum is held in 64 bits and tested before it is narrowed to int. Only
                // generated nodes are tested here; those on a card are left to the card reader.
                if (previous[k] < 1 || previous[k] > rule.node_count) report_solver_error(rule.card_error);
                generated[k] = static_cast<int>(previous[k]);
            }
            active(next, std::span<const int>(generated).first(node_slots), false);
        }
        std::copy_n(card.nodes.begin(), node_slots, previous.begin());
        previous_increment = card.increment;
        have_previous = true;
        active(next++, std::span<const int>(card.nodes).first(node_slots), true);
    }
}

}  // namespace klt
