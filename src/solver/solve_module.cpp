// The SOLVE module driver: work files, cards, report and the phases of the banded solution.
#include "solver/solve_module.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "common/packed_vector.hpp"
#include "common/work_units.hpp"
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
#include "solver/element_file.hpp"
#include "solver/finite_results.hpp"
#include "solver/linked_masses.hpp"
#include "solver/nodal_loads.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

// Progress and phase lines go to the screen only.
void screen_line(Listing& listing, std::string_view text) { listing.list_line(text, 0, -style_black); }
void screen_skip(Listing& listing) { listing.list_line("", 1, -style_black); }
void screen_blocks_left(Listing& listing, int left) {
    listing.list_line("Blocchi Rimanenti: " + field_i(left, 4), overwrite_line, -style_black);
}

// Load combination factor cards: A..H per static load case, listed and kept as record 11.
std::vector<double> read_combination_table(CardReader& cards, Listing& listing, int nlc) {
    // Each load case owns combination_slot values, of which its card fills the first
    // element_load_sets. The others stay zero and are still part of the record that solve writes.
    std::vector<double> table(std::size_t(nlc) * combination_slot, 0.0);
    // Without load cases no heading is listed and no card is taken from the deck.
    if (nlc == 0) return table;
    listing.list_line("", 4, 0);
    listing.list_line("CASO CAR." + std::string(12, ' ') + "FATTORI COMBINAZIONE DI CARICO", 0, style_dark_blue);
    listing.list_line("STRUTTURA            A           B           C           D", 0, style_dark_blue);
    listing.list_line(std::string(21, ' ') + "E           F           G           H", 0, style_dark_blue);
    listing.list_line("", 1, 0);
    for (int c = 0; c < nlc; ++c) {
        // A view into the table, so reading the card stores the factors in the result directly.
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

// A percentage with its sign, right-aligned in `width` columns.
std::string signed_percent(double value, int width) {
    // The plus sign replaces the blank just before the first digit: 2.5 in width 8 becomes three
    // blanks and +2.50. When the number leaves no blank in front, it is returned without a sign. A
    // negative value already carries its own.
    std::string field = field_f(value, width, 2);
    if (value >= 0)
        if (const auto at = field.find_first_not_of(' '); at != std::string::npos && at > 0) field[at - 1] = '+';
    return field;
}

// Masses whose rigid links couple freedoms the mass diagonal keeps apart, as far as that can move
// the frequencies or the harmonic response. The job goes on.
void list_linked_masses(Job& job, std::span<const LinkedMassWarning> warnings) {
    // Returns before the spacing lines and the message box, so a job without such masses shows
    // nothing.
    if (warnings.empty()) return;
    static constexpr const char* rotation_names[] = {"XX", "YY", "ZZ"};
    static const std::string indent(14, ' ');
    Listing& listing = job.listing;
    listing.list_line("", 2, 0);
    bool any_move = false;
    double widest = 0.0;  // the largest upper bound, or -1 when some set has none
    for (const LinkedMassWarning& w : warnings) {
        // Two products to a line: a third would run past the report's 80 columns.
        const int product_lines = (int(w.products.size()) + 1) / 2;
        // Both counts round up: three products need (3 + 1) / 2 = 2 lines, and nine other nodes
        // need (9 + 7) / 8 = 2 lines. The steps of the loops below must match these divisors.
        const int other_lines = (int(w.others.size()) + 7) / 8;
        // The 2 stands for the heading and the frequency bound, which every warning has; each flag
        // adds one line when set. An off-centre warning with nine other nodes, three products and
        // the advice on the master asks for 2 + 1 + 2 + 2 + 1 = 8 lines. A line added to the
        // listing below has to be counted here too.
        listing.page_check(2 + int(w.off_centre) + product_lines + other_lines + int(w.move_master));
        listing.list_line((w.master ? "ATTENZIONE! - Masse Eccentriche sul Nodo Master" : "ATTENZIONE! - Masse Eccentriche sul Nodo") +
                              field_i(w.node, 6),
                          0, style_red);
        for (std::size_t i = 0; i < w.others.size(); i += 8) {
            ReportLine others;
            others << indent << (i == 0 ? "Collegate anche ai Nodi" : "                       ");
            for (std::size_t k = i; k < std::min(i + 8, w.others.size()); ++k) others << field_i(w.others[k], 6);
            listing.list_line(others, 0, style_black);
        }
        if (w.off_centre) {
            ReportLine offset;
            offset << indent << "Baricentro a dX=" << field_e(w.offset[0], 11, 4, 'D', true) << "  dY="
                   << field_e(w.offset[1], 11, 4, 'D', true) << "  dZ=" << field_e(w.offset[2], 11, 4, 'D', true);
            listing.list_line(offset, 0, style_black);
        }
        for (std::size_t i = 0; i < w.products.size(); i += 2) {
            ReportLine products;
            products << indent << (i == 0 ? "Prodotti d'Inerzia" : "                  ");
            for (std::size_t k = i; k < std::min(i + 2, w.products.size()); ++k) {
                const RotationCoupling& p = w.products[k];
                // The rotations are numbered 4 to 6 after the three translations, so subtracting 4
                // gives the index of the name: the pair 4, 5 is listed as XX-YY.
                products << "  " << rotation_names[p.first - 4] << "-" << rotation_names[p.second - 4] << "="
                         << field_e(p.term, 11, 4, 'D', true);
            }
            listing.list_line(products, 0, style_black);
        }
        // How far the frequencies of the rigid links can lie from those computed.
        ReportLine bound;
        // The bounds are fractions and are listed as percentages. A lower bound is listed for
        // every warning, while the upper one may be missing, which changes the rest of the line.
        bound << indent << "Frequenze Esatte da" << field_f(100 * frequency_bound_below(w.epsilon), 7, 2);
        if (const std::optional<double> above = frequency_bound_above(w.epsilon)) {
            bound << " % a" << signed_percent(100 * *above, 8) << " % delle Calcolate";
            if (widest >= 0) widest = std::max(widest, *above);
        } else {
            bound << " %, Senza Limite Superiore";
            // Once set to -1 it stays there, because the branch above raises it only while it is
            // not negative. One node without an upper bound therefore makes the whole summary
            // unbounded, whatever the other nodes give.
            widest = -1;
        }
        listing.list_line(bound, 0, style_black);
        // Moving the master to the centre clears the first moments only: products of inertia about
        // the centre remain, and a rigid zone's masses hang where the member puts them.
        if (w.move_master) {
            any_move = true;
            listing.list_line(indent + "Porre il Nodo Master nel Baricentro delle Masse Collegate", 0, style_red);
        }
    }
    const std::string reach =
        widest >= 0 ? "Scarto delle Frequenze fino a" + signed_percent(100 * widest, 8) + " %" : "Scarto delle Frequenze Senza Limite";
    // One box for all warnings, shown after the listing is complete. The advice on moving the
    // master is added when at least one warning asked for it.
    job.ui.message_box("ATTENZIONE!",
                       "Masse Eccentriche su" + field_i(long(warnings.size()), 7) + " Nodi \n" + reach +
                           (any_move ? " \nPorre il Master nel Baricentro delle Masse" : ""),
                       BoxIcon::warning, BoxButtons::ok);
}

std::string extreme_line(double smallest, int smallest_eq, double largest, int largest_eq) {
    ReportLine line;
    line << "Min =" << field_e(smallest, 12, 5, 'D') << field_x(3) << "Equaz. =" << field_i(smallest_eq, 7)
         << field_x(8) << "Max =" << field_e(largest, 12, 5, 'D') << field_x(3) << "Equaz. ="
         << field_i(largest_eq, 7);
    return line.text();
}

void list_assembly_report(Job& job, const DiagonalStats& stats, const BlockSizing& sizing, bool masses_used) {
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
    // The mass extremes are listed only when the assembly found a mass order above zero. The order
    // itself is listed further down whenever the job uses masses, even when it is 0.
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
    if (masses_used) {
        listing.list_line("", 1, 0);
        listing.list_line("Ordine della Matrice di Massa  =" + field_i(stats.mass_order, 7), 0, style_dark_blue);
    }
    if (stats.zero_diagonals != 0) {
        const std::string count = field_i(stats.zero_diagonals, 7);
        listing.list_line("", 4, 0);
        // The escape is the single byte of the accented a in Latin-1. It must be followed by
        // something other than a hexadecimal digit, here a blank, or the compiler would take that
        // character into the escape.
        listing.list_line("ATTENZIONE! - Singolarit\xe0 Soppressa in" + count + " Equazioni", 0, style_red);
        job.ui.message_box("ATTENZIONE!", "Singolarit\xe0 Soppressa \nin" + count + " Equazioni", BoxIcon::question,
                           BoxButtons::ok);
    }
}

// Cuts the values into one record of equal length per block, so their number must be a multiple of
// block_count: 300 values in 3 blocks give three records of 100. A remainder would not be written.
void write_block_records(RecordFile& file, std::span<const double> values, int block_count) {
    // Also keeps the division below from dividing by zero.
    if (block_count == 0) return;
    const std::size_t record = values.size() / std::size_t(block_count);
    for (int b = 0; b < block_count; ++b)
        write_real_record(file, values.subspan(b * record, record), std::int64_t(record));
}

// An overflowed displacement stops the job, naming its load case and equation.
void check_solution_finite(Listing& listing, std::span<const double> solution, const BlockShape& shape) {
    // The index of the first bad value, or the size of the span when every value is finite.
    const std::size_t at = first_non_finite(solution);
    if (at == solution.size()) return;
    // The solution holds one record per block, and within it the rows of the first load case, then
    // those of the second, and so on.
    const std::size_t record = std::size_t(shape.loads) * shape.rows;
    const std::size_t within = at % record;
    // Whole blocks before the value, then its row in the block, counted from 1. With 100 rows, 2
    // load cases and index 350, the record is 200 and within is 150: block index 1, load case 2,
    // equation 1 * 100 + 50 + 1 = 151.
    const std::size_t equation = at / record * shape.rows + within % shape.rows + 1;
    ReportLine what;
    what << "Spostamento non Finito: Caso di Carico" << field_i(long(within / shape.rows) + 1, 5) << ", Equazione"
         << field_i(long(equation), 7);
    stop_on_non_finite(listing, what.text());
}

// Factorisation, then back-substitution from the store, with the progress lines on the screen.
// The solution records are followed by the loads held by supports, when there are any.
FactorSummary factor_and_solve_blocks(Job& job, std::span<EquationBlock> blocks, int equation_count,
                                      std::span<const HeldNodalLoad> held) {
    Listing& listing = job.listing;
    RecordFile& control = job.units[work_unit::job_control];
    const BlockProgress show_blocks_left = [&listing](int left) { screen_blocks_left(listing, left); };
    // The writer below keeps a reference to this object, and this object one to the unit, so it
    // must outlive the writer. The unit has to be open already, which solve sees to.
    RecordPageFile pages(job.units[work_unit::block_store]);

    screen_skip(listing);
    screen_line(listing, "Fattorizzazione Matrice in Corso...");
    screen_skip(listing);
    PagedStoreWriter writer(pages);
    // The blocks are factored in place while their streams go to the store. After this call they
    // no longer hold the assembled matrix, so whatever needs the assembled values has to run
    // before it.
    FactorSummary factored = factor_blocks(blocks, equation_count, writer, show_blocks_left);
    screen_line(listing, "Fattorizzazione Completata!");

    // Needs at least one block.
    const BlockShape& shape = blocks.front().shape();
    // A job without load cases needs the factor alone: no displacement records are written, and no
    // held loads either.
    if (shape.loads > 0) {
        screen_skip(listing);
        screen_line(listing, "Sostituzione All'Indietro...");
        screen_skip(listing);
        // The right-hand sides are gathered from the blocks themselves, where the factorisation
        // has left the reduced loads, so this cannot move ahead of it.
        const std::vector<double> solution = solve_blocks(blocks, reduced_load_records(blocks), show_blocks_left);
        // Checked before the write, so that an overflow is reported before any displacement record
        // goes to the control file.
        check_solution_finite(listing, solution, shape);
        write_block_records(control, solution, int(blocks.size()));
        if (!held.empty()) control.write_bytes(encode_held_nodal_loads(held));
    }
    screen_line(listing, "Risoluzione Equazioni Completata!");
    return factored;
}

// The count covers all negative pivots, while the list holds only the first equations, so the two
// can differ.
void list_negative_pivots(Job& job, const PivotLog& pivots) {
    Listing& listing = job.listing;
    const std::string count = field_i(pivots.count, 7);
    listing.list_line("", 4, 0);
    listing.list_line("ATTENZIONE! - Valori Diagonali Negativi in" + count + " Equazioni", 0, style_red);
    listing.list_line("", 1, 0);
    listing.list_line("Lista Equazioni...", 0, style_red);
    listing.list_line("", 1, 0);
    const auto& list = pivots.first_equations;
    // Ten numbers of seven columns make a line of 70: a list of 23 equations takes lines of 10, 10
    // and 3.
    for (std::size_t first = 0; first < list.size(); first += 10) {
        ReportLine line;
        for (std::size_t k = first; k < std::min(first + 10, list.size()); ++k) line << field_i(list[k], 7);
        listing.list_line(line, 0, style_black);
    }
    // The number in the text is written out rather than taken from pivot_list_limit, so the two
    // have to be changed together.
    if (pivots.count > pivot_list_limit) listing.list_line("...lista soppressa dopo 256 equazioni", 0, style_red);
    job.ui.message_box("ATTENZIONE!", "Valori Diagonali Negativi \nin" + count + " Equazioni", BoxIcon::warning,
                       BoxButtons::ok);
}

// Runs the phases in the order the files impose. The card deck gives the nodal loads first and the
// combination factors second. The control file is read up to the node records and then written on
// from there: combination table, mass ratios of an eigenvalue job, displacements, held loads.
// Moving a read or a write changes what every later record is taken for.
void solve(Job& job) {
    ModuleStatusBlock& status = job.status;
    UnitTable& units = job.units;
    Listing& listing = job.listing;

    RecordFile& control = units[work_unit::job_control];
    // Replaces the whole status of the job. The values set on it below reach the file again
    // through the header update at the end of run_solve_module.
    status = read_module_status_block(control);

    const double shift = harmonic_shift(status.harmonic_frequency());
    // A harmonic job reaches here with analysis code 0 and its frequency as the shift.
    const bool masses_used = status.analysis_code != 0 || shift != 0.0;
    const int nlc = status.load_case_count;
    const int neq = status.equation_count;
    const int mband = status.max_bandwidth;
    const BlockSizing sizing = size_equation_blocks(mband, nlc, status.subspace_size, neq);
    status.block_size = sizing.block_size;
    status.block_count = sizing.block_count;
    listing.set_page_number(status.page_number);
    // Stops before the tables are read and before this function opens any work file.
    if (status.node_count < 1) report_solver_error(solve_sizing);

    const NodeTables nodes = NodeTables::read(control, status.node_count, neq);
    // The record length must be page_bytes, since the paged store writes whole pages to numbered
    // records.
    units.open_direct(work_unit::block_store, job.work_file(work_unit::block_store), page_bytes, FileStatus::replace);
    units.open_sequential(work_unit::element_spill, job.work_file(work_unit::element_spill), FileStatus::replace);
    // Taken from the deck before the combination cards, which follow them.
    const auto cards = read_nodal_load_cards(job.cards, listing, status.node_count, nlc);
    const NodalLoadSums nodal_sums = sum_nodal_loads(cards, nodes, nlc);
    // A reference into nodal_sums, which has to live until the held loads are worked out near the
    // end.
    const std::vector<NodalLoadRecord>& nodal_records = nodal_sums.records;

    const bool eigen_job = status.analysis_code != 0;
    if (eigen_job)
        units.open_sequential(work_unit::eigen_results, job.work_file(work_unit::eigen_results), FileStatus::replace);
    const BlockShape shape{sizing.block_size, mband, nlc};
    std::vector<EquationBlock> blocks;  // each cleared in place rather than copied from a first one
    // Reserved for the full count, so that adding a block never moves the ones already built, each
    // of which holds a large band.
    blocks.reserve(std::size_t(sizing.block_count));
    for (int b = 0; b < sizing.block_count; ++b) blocks.emplace_back(shape);
    // Counts the rows of whole blocks, not the equations: 250 equations in 3 blocks of 100 give
    // 300 rows. The padding stays in the vectors so that write_block_records can cut them into
    // equal records.
    const std::size_t rows = std::size_t(sizing.block_count) * sizing.block_size;
    std::vector<double> masses(rows, 0.0), ratios(rows, 0.0);
    // The nodal loads and masses go in first; the assembly further down receives the same blocks
    // and masses.
    build_load_blocks(nodal_records, nodes, blocks, masses);
    control.skip_record();  // T of the nodes: the module's records follow

    const ElementFile elements(units[work_unit::element_stiffness], status.element_count, status.node_count, neq,
                               mband);
    // One buffer for both passes over the element file, the check of linked masses and the
    // assembly, so it is declared outside the branch.
    std::vector<double> element_values;
    if (masses_used) {
        // A copy, so that adding the terms of the nodal cards leaves the job's own list as it was.
        LinkedMassTerms linked = job.linked_masses;
        linked.add(nodal_sums.linked);
        // Without linked terms the extra pass over the element file is spared. The check runs
        // before the assembly, while masses holds the nodal cards' share alone, and therefore asks
        // for the element source as well.
        if (!linked.empty())
            list_linked_masses(job, measure_linked_masses(linked, nodes,
                                                          linked_mass_diagonal(linked, nodes, masses,
                                                                               elements.source(element_values))));
    }
    const std::vector<double> combination = read_combination_table(job.cards, listing, nlc);
    // With no load cases there is no record at all rather than an empty one, so a reader of the
    // control file has to go by the load case count.
    if (nlc > 0) write_real_record(control, combination, std::int64_t(combination.size()));

    const DiagonalStats stats =
        assemble_blocks(elements.source(element_values), combination, shift, neq, blocks, masses, ratios);
    status.mass_order() = stats.mass_order;
    if (eigen_job) {
        // The masses go to the eigenvalue file and the ratios to the control file, one record per
        // block in each. The ratios must be written before the factorisation step, which appends
        // the displacements to the same control file.
        write_block_records(units[work_unit::eigen_results], masses, sizing.block_count);
        write_block_records(control, ratios, sizing.block_count);
    }
    list_assembly_report(job, stats, sizing, masses_used);

    // The held loads are worked out from the nodal records before the call, and are written after
    // the displacements.
    const FactorSummary factored = factor_and_solve_blocks(job, blocks, neq, held_nodal_loads(nodal_records, nodes));
    // Negative pivots give a warning only; by now the solution has been computed and written.
    if (factored.pivots.count != 0) list_negative_pivots(job, factored.pivots);
}

}  // namespace

// Opens the files that every job uses, runs solve, then closes them and writes the status back.
// The files that depend on what solve reads, such as the eigenvalue results, are opened there.
void run_solve_module(Job& job) {
    job.show_status("Solve");
    UnitTable& units = job.units;
    // Input of this module, so it is opened as an existing file, like the job control file below;
    // the others are replaced.
    units.open_sequential(work_unit::element_stiffness, job.work_file(work_unit::element_stiffness),
                          FileStatus::old_file);
    // Scratch of the original out-of-core passes: this solution keeps them in memory, but the job
    // leaves the same set of work files.
    units.open_sequential(work_unit::solve_scratch, job.work_file(work_unit::solve_scratch), FileStatus::replace);
    units.open_sequential(work_unit::packed_blocks, job.work_file(work_unit::packed_blocks), FileStatus::replace);
    units.open_sequential(work_unit::job_control, job.job_control_file(), FileStatus::old_file);
    try {
        solve(job);
    } catch (const std::bad_alloc&) {
        // Running out of memory, or asking a vector for more than it can ever hold, is reported as
        // a sizing error, the same one as for a model without nodes. Other exceptions, such as
        // IoError, pass through to the caller.
        report_solver_error(solve_sizing);
    } catch (const std::length_error&) {
        report_solver_error(solve_sizing);
    }

    job.listing.page_check(0);
    // Taken after the page check, so that a page begun there is already counted in the stored
    // number.
    job.status.page_number = job.listing.page_number();
    // The job control file is left out of this list because the header update below still needs
    // it.
    for (int unit : {work_unit::element_stiffness, work_unit::solve_scratch, work_unit::packed_blocks,
                     work_unit::block_store, work_unit::element_spill})
        units.close(unit);
    // Open only when the analysis code asked for eigenvalues.
    if (units.is_open(work_unit::eigen_results)) units.close(work_unit::eigen_results);
    // Comes last, since the status is complete only now: block sizes, mass order and page number
    // were set along the way.
    update_work_file_header(units, job.job_control_file(), work_unit::job_control, job.status);
}

}  // namespace klt
