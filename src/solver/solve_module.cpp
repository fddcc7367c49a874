// The SOLVE module driver: work files, cards, report and the phases of the banded solution.
#include "solver/solve_module.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "platform/record_file.hpp"
#include "platform/ui.hpp"
#include "solver/band_assembly.hpp"
#include "solver/band_solve.hpp"
#include "solver/block_factor.hpp"
#include "solver/nodal_loads.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

constexpr int factor_scratch_unit = 2;
constexpr int packed_block_unit = 3;
constexpr int store_unit = 4;
constexpr int spill_unit = 7;
constexpr int eigen_results_unit = 9;
constexpr int stiffness_unit = 10;

// Progress and phase lines go to the screen only.
void screen_line(Listing& listing, std::string_view text) { listing.list_line(text, 0, -style_black); }
void screen_skip(Listing& listing) { listing.list_line("", 1, -style_black); }
void screen_blocks_left(Listing& listing, int left) {
    listing.list_line("Blocchi Rimanenti: " + field_i(left, 4), overwrite_line, -style_black);
}

// The paged block store's pages land on their direct records of unit 4.
class StoreFile final : public PageSink {
public:
    explicit StoreFile(RecordFile& file) : file_(file) {}
    void write_page(std::int32_t record, PageBytes page) override { file_.write_direct(record, page); }

private:
    RecordFile& file_;
};

// Load combination factor cards: A..H per static load case, listed and kept as record 11.
std::vector<double> read_combination_table(CardReader& cards, Listing& listing, int nlc) {
    std::vector<double> table(std::size_t(nlc) * combination_slot, 0.0);
    if (nlc == 0) return table;
    listing.list_line("", 4, 0);
    listing.list_line("CASO CAR." + std::string(12, ' ') + "FATTORI COMBINAZIONE DI CARICO", 0, style_dark_blue);
    listing.list_line("STRUTTURA            A           B           C           D", 0, style_dark_blue);
    listing.list_line(std::string(21, ' ') + "E           F           G           H", 0, style_dark_blue);
    listing.list_line("", 1, 0);
    for (int c = 0; c < nlc; ++c) {
        const std::span slot = std::span(table).subspan(std::size_t(c) * combination_slot, element_load_sets);
        cards.next().read(slot);
        listing.page_check(2);
        ReportLine first, second;
        first << field_i(c + 1, 5) << field_x(5);
        second << field_x(10);
        for (int s = 0; s < 4; ++s) first << field_e(slot[s], 12, 4, 'D');
        for (int s = 4; s < 8; ++s) second << field_e(slot[s], 12, 4, 'D');
        listing.list_line(first, 0, style_black);
        listing.list_line(second, 0, style_black);
    }
    return table;
}

// The element stiffness file, read once. A record whose equations leave the model or the half
// band the blocks were sized for belongs to another model: a damaged file.
struct ElementFile {
    std::vector<ElementStiffnessRecord> records;
    std::vector<ElementMatrices> elements;  // active elements, in file order
};

ElementFile read_element_file(RecordFile& file, int count, int node_count, int equation_count, int band) {
    ElementFile f;
    f.records.reserve(std::size_t(std::max(count, 0)));
    for (int n = 0; n < count; ++n) {
        f.records.push_back(read_stiffness_record(file, RecordLimits{.node_count = node_count}));
        const ElementStiffnessRecord& r = f.records.back();
        if (r.inactive()) continue;
        int low = equation_count + 1, high = 0;
        for (std::int32_t e : r.location) {
            if (e > equation_count)
                throw IoError(file.path().string(), file.unit(), "element record", "equation outside the model");
            if (e > 0) low = std::min(low, e), high = std::max(high, e);
        }
        if (high - low + 1 > band)
            throw IoError(file.path().string(), file.unit(), "element record", "band wider than the model's");
    }
    for (const ElementStiffnessRecord& r : f.records)
        if (!r.inactive()) f.elements.push_back(split_element_values(r.location, r.values));
    return f;
}

std::string extreme_line(double smallest, int smallest_eq, double largest, int largest_eq) {
    ReportLine line;
    line << "Min =" << field_e(smallest, 12, 5, 'D') << field_x(3) << "Equaz. =" << field_i(smallest_eq, 7)
         << field_x(8) << "Max =" << field_e(largest, 12, 5, 'D') << field_x(3) << "Equaz. ="
         << field_i(largest_eq, 7);
    return line.text();
}

void list_assembly_report(Job& job, const DiagonalStats& stats, const BlockSizing& sizing, double shift) {
    Listing& listing = job.listing;
    const ModuleStatusBlock& status = job.status;
    auto extremes = [&](std::string_view title, double lo, int lo_eq, double hi, int hi_eq) {
        listing.list_line("", 2, style_dark_blue);
        listing.page_check(2);
        listing.list_line(title, 0, style_dark_blue);
        listing.list_line(extreme_line(lo, lo_eq, hi, hi_eq), 0, style_black);
    };
    extremes("Matrice di Rigidezza - Valori Diagonali:", stats.smallest_stiffness, stats.smallest_stiffness_equation,
             stats.largest_stiffness, stats.largest_stiffness_equation);
    if (stats.mass_order > 0)
        extremes("Matrice di Massa     - Valori Diagonali:", stats.smallest_mass, stats.smallest_mass_equation,
                 stats.largest_mass, stats.largest_mass_equation);

    listing.page_check(0);
    listing.list_line("SOLUZIONE SISTEMA DI EQUAZIONI A BANDA", 0, style_blue);
    listing.list_line("", 1, 0);
    const std::pair<std::string_view, int> sizes[] = {
        {"Numero Totale di Equazioni     =", status.equation_count},
        {"Larghezza di Semi-Banda        =", status.max_bandwidth},
        {"Numero di Equazioni per Blocco =", sizing.block_size},
        {"Numero di Blocchi              =", sizing.block_count},
    };
    for (const auto& [text, value] : sizes) listing.list_line(std::string(text) + field_i(value, 7), 0, style_dark_blue);
    if (status.analysis_code != 0 || shift != 0.0) {
        listing.list_line("", 1, 0);
        listing.list_line("Ordine della Matrice di Massa  =" + field_i(stats.mass_order, 7), 0, style_dark_blue);
    }
    if (stats.zero_diagonals != 0) {
        const std::string count = field_i(stats.zero_diagonals, 7);
        listing.list_line("", 4, 0);
        listing.list_line("ATTENZIONE! - Singolarit\xe0 Soppressa in" + count + " Equazioni", 0, style_red);
        job.ui.message_box("ATTENZIONE!", "Singolarit\xe0 Soppressa \nin" + count + " Equazioni", BoxIcon::warning,
                           BoxButtons::ok);
    }
}

// Factorises block after block: each block goes to the store and reduces the blocks its band
// reaches. All blocks stay in memory, so no block is read back from scratch.
FactorSummary factor_in_order(std::span<EquationBlock> blocks, int equation_count, PagedStoreWriter& store,
                              Listing& listing) {
    FactorSummary summary;
    const int nblock = int(blocks.size());
    screen_skip(listing);
    screen_line(listing, "Fattorizzazione Matrice in Corso...");
    screen_skip(listing);
    for (int i = 0; i < nblock; ++i) {
        screen_blocks_left(listing, nblock - i);
        const BlockShape& s = blocks[i].shape();
        factor_block(blocks[i].view(), i * s.rows + 1, equation_count, summary.pivots);
        summary.directory.push_back(write_factored_block(store, blocks[i].view()));
        const int reached = blocks_reached(s.band, s.rows);
        for (int m = 1; m <= reached && i + m < nblock; ++m)
            reduce_following(blocks[i].view(), blocks[i + m].view(), m);
    }
    store.flush();
    screen_line(listing, "Fattorizzazione Completata!");
    return summary;
}

// Back-substitution from the last block to the first over the factored blocks in memory; the
// result holds the solution block records in block order.
std::vector<double> back_substitute_blocks(std::span<const EquationBlock> blocks, Listing& listing) {
    const BlockShape& shape = blocks.front().shape();
    const int nlc = shape.loads;
    const int neqb = shape.rows;
    const int nblock = int(blocks.size());
    const std::size_t record = std::size_t(nlc) * neqb;
    std::vector<double> solution(record * nblock, 0.0);

    screen_skip(listing);
    screen_line(listing, "Sostituzione All'Indietro...");
    screen_skip(listing);
    const std::size_t column = std::size_t(blocks_reached(shape.band, neqb) + 1) * neqb;
    std::vector<double> window(column * nlc, 0.0);
    for (int b = nblock - 1; b >= 0; --b) {
        screen_blocks_left(listing, b + 1);
        const ConstBlockView block = blocks[b].view();
        for (int c = 0; c < nlc; ++c) {
            double* w = window.data() + c * column;
            std::copy_backward(w, w + column - neqb, w + column);  // the window moves down a block
            for (int r = 0; r < neqb; ++r) w[r] = block.load(r, c);
        }
        back_substitute(block, window, nlc);
        for (int c = 0; c < nlc; ++c)
            std::copy_n(window.data() + c * column, neqb, solution.data() + b * record + std::size_t(c) * neqb);
    }
    return solution;
}

void list_negative_pivots(Job& job, const PivotLog& pivots) {
    Listing& listing = job.listing;
    const std::string count = field_i(pivots.count, 7);
    listing.list_line("", 4, 0);
    listing.list_line("ATTENZIONE! - Valori Diagonali Negativi in" + count + " Equazioni", 0, style_red);
    listing.list_line("", 1, 0);
    listing.list_line("Lista Equazioni...", 0, style_red);
    listing.list_line("", 1, 0);
    const auto& list = pivots.first_equations;
    for (std::size_t first = 0; first < list.size(); first += 10) {
        ReportLine line;
        for (std::size_t k = first; k < std::min(first + 10, list.size()); ++k) line << field_i(list[k], 7);
        listing.list_line(line, 0, style_black);
    }
    if (pivots.count > pivot_list_limit) listing.list_line("...lista soppressa dopo 256 equazioni", 0, style_red);
    job.ui.message_box("ATTENZIONE!", "Valori Diagonali Negativi \nin" + count + " Equazioni", BoxIcon::warning,
                       BoxButtons::ok);
}

void write_block_records(RecordFile& file, std::span<const double> values, int block_count) {
    if (block_count == 0) return;
    const std::size_t record = values.size() / std::size_t(block_count);
    for (int b = 0; b < block_count; ++b)
        write_real_record(file, values.subspan(b * record, record), std::int64_t(record));
}

void solve(Job& job) {
    ModuleStatusBlock& status = job.status;
    UnitTable& units = job.units;
    Listing& listing = job.listing;

    RecordFile& control = units[job_control_unit];
    status = read_module_status_block(control);

    const double shift = harmonic_shift(status.harmonic_frequency());
    const int nlc = status.load_case_count;
    const int neq = status.equation_count;
    const int mband = status.max_bandwidth;
    const BlockSizing sizing = size_equation_blocks(mband, nlc, status.subspace_size, neq);
    status.block_size = sizing.block_size;
    status.block_count = sizing.block_count;
    listing.set_page_number(status.page_number);
    if (status.node_count < 1) report_solver_error(solve_sizing);

    const NodeTables nodes = NodeTables::read(control, status.node_count, neq);
    units.open_direct(store_unit, job.work_file(store_unit), page_bytes, FileStatus::replace);
    units.open_sequential(spill_unit, job.work_file(spill_unit), FileStatus::replace);
    const auto cards = read_nodal_load_cards(job.cards, listing, status.node_count, nlc);
    const auto nodal_records = sum_nodal_loads(cards, nodes, nlc);

    const bool eigen_job = status.analysis_code != 0;
    if (eigen_job) units.open_sequential(eigen_results_unit, job.work_file(eigen_results_unit), FileStatus::replace);
    const BlockShape shape{sizing.block_size, mband, nlc};
    std::vector<EquationBlock> blocks(sizing.block_count, EquationBlock(shape));
    const std::size_t rows = std::size_t(sizing.block_count) * sizing.block_size;
    std::vector<double> masses(rows, 0.0), ratios(rows, 0.0);
    build_load_blocks(nodal_records, nodes, blocks, masses);
    control.skip_record();  // T of the nodes: the module's records follow

    const ElementFile elements =
        read_element_file(units[stiffness_unit], status.element_count, status.node_count, neq, mband);
    const std::vector<double> combination = read_combination_table(job.cards, listing, nlc);
    if (nlc > 0) write_real_record(control, combination, std::int64_t(combination.size()));

    const DiagonalStats stats = assemble_blocks(elements.elements, combination, shift, neq, blocks, masses, ratios);
    status.mass_order() = stats.mass_order;
    if (eigen_job) {
        write_block_records(units[eigen_results_unit], masses, sizing.block_count);
        write_block_records(control, ratios, sizing.block_count);
    }
    list_assembly_report(job, stats, sizing, shift);

    StoreFile store_file(units[store_unit]);
    PagedStoreWriter store(store_file);
    const FactorSummary factored = factor_in_order(blocks, neq, store, listing);
    if (nlc > 0) write_block_records(control, back_substitute_blocks(blocks, listing), sizing.block_count);
    screen_line(listing, "Risoluzione Equazioni Completata!");
    if (factored.pivots.count != 0) list_negative_pivots(job, factored.pivots);
}

}  // namespace

void run_solve_module(Job& job) {
    job.show_status("Solve");
    UnitTable& units = job.units;
    units.open_sequential(stiffness_unit, job.work_file(stiffness_unit), FileStatus::old_file);
    // Scratch of the original out-of-core passes: this solution keeps them in memory, but the job
    // leaves the same set of work files.
    units.open_sequential(factor_scratch_unit, job.work_file(factor_scratch_unit), FileStatus::replace);
    units.open_sequential(packed_block_unit, job.work_file(packed_block_unit), FileStatus::replace);
    units.open_sequential(job_control_unit, job.job_control_file(), FileStatus::old_file);
    try {
        solve(job);
    } catch (const std::bad_alloc&) {
        report_solver_error(solve_sizing);
    } catch (const std::length_error&) {
        report_solver_error(solve_sizing);
    }

    job.listing.page_check(0);
    job.status.page_number = job.listing.page_number();
    for (int unit : {stiffness_unit, factor_scratch_unit, packed_block_unit, store_unit, spill_unit})
        units.close(unit);
    if (units.is_open(eigen_results_unit)) units.close(eigen_results_unit);
    update_work_file_header(units, job.job_control_file(), job_control_unit, job.status);
}

}  // namespace klt
