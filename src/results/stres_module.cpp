// The results module ("STRES"): option cards, work files, node results, the case loop and reactions.
#include "results/stres_module.hpp"

#include "common/control_file.hpp"
#include "common/work_units.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "results/node_results.hpp"
#include "results/result_stages.hpp"
#include "results/modal_values.hpp"
#include "results/stres_run.hpp"
#include "results/support_reactions.hpp"
#include "solver/solve_sizing.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace klt {

namespace {


// Column `column` (1-based) of `count` block records of block_size x columns values into `out`,
// each value times `factor`; the last block gives only the equations that remain.
void read_solution_column(RecordFile& file, StresRun& run, int columns, int column, double factor,
                          std::span<double> out) {
    const auto neqb = static_cast<std::size_t>(run.block_size);
    std::vector<double> block(neqb * static_cast<std::size_t>(columns));
    std::size_t at = 0;
    for (int b = 0; b < run.block_count; ++b) {
        // Each read takes a whole block record, whatever column is wanted, and moves the file on
        // by one, so the caller must have placed it at the first block record. Afterwards it
        // stands behind the last one.
        read_real_record(file, block, static_cast<std::int64_t>(block.size()));
        // The last block is padded to block_size, so the rows are cut to what `out` still lacks:
        // 250 equations in blocks of 100 give 100, 100 and 50 rows.
        const std::size_t rows = std::min(neqb, out.size() - std::min(out.size(), at));
        // Values lie column by column: with a block size of 100, column 3 starts at value 200.
        const double* from = block.data() + static_cast<std::size_t>(column - 1) * neqb;
        for (std::size_t r = 0; r < rows; ++r) out[at + r] = from[r] * factor;
        at += rows;
    }
}

// A modal job whose EIGEN has not run (no EIGEN block, or one after STRES) has nothing to read
// for its modes.
[[noreturn]] void stop_without_eigen_results(Listing& listing, int code) {
    listing.list_line("", 1, 0);
    listing.list_line("ATTENZIONE! - Mancano i Risultati di EIGEN con Codice di Analisi" + field_i(code, 2), 0,
                      style_red);
    listing.list_line("Il Modulo EIGEN Deve Precedere STRES per Questo Codice di Analisi", 0, style_red);
    // Must end the run, since the function is declared noreturn and its caller would go on to use
    // modes that were never stored.
    report_solver_error(stres_no_eigen_results);
}

// Takes the code as an argument because run.analysis_code reads 0 during the static passes. Code 1
// has modes but gets no modal element results or reactions.
bool modal_pass_runs(const StresRun& run, int code) { return run.significant_modes != 0 && code >= 2; }

}  // namespace

// Each region starts where the one before it ends, counted from 1. With nlc 2, nf 5, neqb 50, nn
// 10 and neq 50, m is 5 and the starts are word32 23, word29 and word20 53, p9 303, p3 333, word30
// 369 and word31 383, which is also the size.
StresLayout stres_layout(std::int64_t nlc, std::int64_t nf, std::int64_t neqb, std::int64_t nn, std::int64_t neq) {
    const std::int64_t m = std::max(nlc, nf);
    StresLayout l;
    l.word18 = 1;
    l.word32 = 11 * nlc + 1;
    l.word29 = l.word32 + 6 * m;
    l.word20 = std::max(l.word29, l.word32 + nf);
    l.p9 = l.word20 + m * neqb;
    l.p3 = l.p9 + 3 * nn;
    // nn / 2 + 1 elements of 8 bytes have room for nn four-byte values, odd counts included: 11
    // nodes get 6 elements.
    l.word30 = l.p3 + 3 * nn + nn / 2 + 1;
    l.word31 = l.p3 + neq;
    // The regions are reused by later steps, so the size is the largest end among the uses. The
    // first term is for six values per node from word32.
    l.size = std::max({l.word32 + 6 * nn + nn / 2 + 1, l.word30, l.word31});
    return l;
}

// Two load cases, three blocks and analysis code 2 give 10 + 1 + 3 = 14 records; the same job with
// code 0 gives 11. A wrong count would make the case loop read other records as solution values.
std::int64_t solution_skip_count(int load_cases, int block_count, int analysis_code) {
    return 10 + (load_cases > 0 ? 1 : 0) + (analysis_code != 0 ? block_count : 0);
}

void take_status_counts(StresRun& run, const ModuleStatusBlock& s) {
    run.node_count = s.node_count;
    run.analysis_code = s.analysis_code;
    run.frequency_count = s.subspace_size;
    run.equation_count = s.equation_count;
    run.load_case_count = s.load_case_count;
    run.element_count = s.element_count;
    run.block_size = s.block_size;
    run.block_count = s.block_count;
    // Comes last because it is worked out from three of the counts set above.
    run.skip_count = solution_skip_count(run.load_case_count, run.block_count, run.analysis_code);
}

void run_stres_module(Job& job) {
    job.show_status("Stres");
    // Read before any file is opened, and read even when a results file is wanted, although its
    // fixed options then replace those of the cards.
    StresOptions options = read_stres_option_cards(job.cards);

    UnitTable& units = job.units;
    // Work files of an earlier run are read, never created: a missing one is a fatal I/O error.
    units.open_sequential(work_unit::element_stress, job.work_file(work_unit::element_stress), FileStatus::old_file);
    RecordFile& control = units.open_sequential(job_control_unit, job.job_control_file(), FileStatus::old_file);
    job.status = read_module_status_block(control);  // leaves the file after record 3
    const ModuleStatusBlock& s = job.status;
    check_stored_sizing(control, s);
    check_node_records(control, s.node_count);

    const int form = job.run_option(3);
    StresRun run(job);
    run.options = options;
    run.results_wanted = form == 0 || form == 1;
    // Throws away the card options whole, case lists included, so a results file holds the same
    // tables whatever the cards asked for.
    if (run.results_wanted) force_results_file_options(run.options);
    // Opened in every form, also when no results are wanted; the form sets the record length.
    run.results_file.emplace(
        units.open_direct(work_unit::results_file, job.results_file(), results_record_length(form), FileStatus::unknown),
        form);

    take_status_counts(run, s);
    const int code = run.analysis_code;

    bool without_eigen = false;
    if (code != 0) {
        units.open_sequential(work_unit::mode_shapes, job.work_file(work_unit::mode_shapes), FileStatus::old_file);
        RecordFile& eigen =
            units.open_sequential(work_unit::eigen_results, job.work_file(work_unit::eigen_results), FileStatus::old_file);
        // Only codes 1 and 3 look for stored modes; for the other codes the test is not made and
        // the flag stays false.
        without_eigen = (code == 1 || code == 3) && !eigen_results_stored(eigen, run.block_count, code);
    }
    // Set before the stop below so that its message gets a proper page number. The page number of
    // EIGEN is used only if its results were not found missing.
    job.listing.set_page_number(code != 0 && !without_eigen ? s.eigen_page_number : s.page_number);
    if (without_eigen) stop_without_eigen_results(job.listing, code);
    // The two node result files are filled by this run, so unlike the work files above they need
    // not exist yet.
    units.open_direct(static_results_unit, job.work_file(static_results_unit), node_record_bytes, FileStatus::unknown);
    units.open_direct(modal_results_unit, job.work_file(modal_results_unit), node_record_bytes, FileStatus::unknown);

    run.layout = stres_layout(run.load_case_count, run.frequency_count, run.block_size, run.node_count,
                              run.equation_count);
    std::vector<double> solution, reactions;
    std::vector<std::int32_t> marks;
    try {
        // Negative counts must be caught before the casts below, where -1 would turn into a huge
        // unsigned size. The throw leads to the same error number as a failed allocation.
        if (run.node_count < 0 || run.equation_count < 0 || run.layout.size < 1) throw std::length_error("layout");
        solution.resize(static_cast<std::size_t>(run.equation_count));
        reactions.resize(6 * static_cast<std::size_t>(run.node_count));
        marks.resize(static_cast<std::size_t>(run.node_count));
    } catch (const std::bad_alloc&) {
        report_solver_error(stres_allocation);
    } catch (const std::length_error&) {
        report_solver_error(stres_allocation);
    }

    // The node phase has to come before the case loop, whose first selected static case is read
    // from where this phase leaves the control file.
    fill_node_result_files(run);
    if (run.results_wanted) write_results_header(run);
    print_node_results(run);
    // Option 4 is not among the forced ones, so the node results above were printed with it off;
    // it counts as on only from here.
    if (run.results_wanted) run.options.set(combined_displacements, true);

    // Code 1 without load cases has nothing to recover, so the stiffness file is not even opened.
    if (run.load_case_count > 0 || code >= 2) {
        // Changed only after the first header was written with the indices from stres_layout; the
        // rewritten header is made with these values.
        run.layout.word29 = case_loop_word29;
        run.layout.word30 = case_loop_word30;
        run.layout.word31 = case_loop_word31;
        units.open_sequential(work_unit::element_stiffness, job.work_file(work_unit::element_stiffness), FileStatus::old_file);
        run_result_cases(run, solution, reactions, marks);
        if (run.results_wanted) rewrite_results_header(run);
    }
    // Asked for only when the last value has been written, and before the file is closed.
    if (const std::int64_t beyond = run.results_file->values_beyond_range(); beyond > 0) {
        job.listing.list_line("", 1, 0);
        job.listing.list_line("ATTENZIONE! - File Risultati:" + field_i(beyond, 7) + " Valori Scritti come Infinito", 0,
                              style_red);
    }
    if (!run.results_wanted) job.listing.page_check(0);

    run.results_file->close(units);
    // The mode and eigen files are open only for a nonzero code and the stiffness file only after
    // a case loop, hence the test before each close.
    for (int unit : {work_unit::element_stress, work_unit::results_file, job_control_unit, static_results_unit,
                     modal_results_unit, work_unit::element_stiffness, work_unit::mode_shapes, work_unit::eigen_results})
        if (units.is_open(unit)) units.close(unit);
}

void run_result_cases(StresRun& run, std::span<double> solution, std::span<double> reactions,
                      std::span<std::int32_t> marks) {
    run.restrained_node_count = 0;
    // Kept aside because run.analysis_code is set to 0 for the static passes and must be put back
    // for the modal ones.
    const int code = run.analysis_code;
    const int nlc = run.load_case_count;
    UnitTable& units = run.job.units;
    const StresOptions& options = run.options;

    // A spectrum restart of a job that stored no element stress records has nothing to recover.
    const bool element_passes = units[work_unit::element_stress].size() > 0 || run.element_count == 0;
    // Only the two element passes are dropped; support reactions are still computed. A model
    // without elements gets no warning.
    if (!element_passes)
        run.job.listing.list_line("ATTENZIONE! Nessun Record di Sforzo degli Elementi - Risultati Elementi Omessi", 0,
                                  style_red);

    if (nlc > 0 && element_passes) {  // static pass, with static headings
        run.analysis_code = 0;
        run.pass.start();
        RecordFile& control = units[job_control_unit];
        // The cases are offered in rising order, so a list 2, 5 picks both, while 5, 2 picks only
        // 5.
        CaseSelector selector(options.list(static_element_results));
        bool positioned = true;  // the node phase left the file at the first solution block record
        for (int c = 1; c <= nlc; ++c) {
            run.pass.current = c;
            ++run.pass.processed;
            if (!options.on(static_element_results)) break;
            if (!selector.select(c)) continue;
            // A skipped case reads nothing, so the first selected one can use the position as it
            // is. Each later one must go back, because every block record holds the columns of all
            // cases.
            if (!positioned) {
                control.rewind();
                control.skip_records(run.skip_count);
            }
            positioned = false;
            read_solution_column(control, run, nlc, c, 1.0, solution);
            print_element_results(run, solution);
        }
    }

    if (modal_pass_runs(run, code) && element_passes) {
        run.analysis_code = code;
        run.pass.start();
        RecordFile& shapes = units[work_unit::mode_shapes];
        CaseSelector selector(options.list(modal_element_results));
        for (int mode = 1; mode <= run.frequency_count; ++mode) {
            if (!mode_significant(run.modal, mode)) continue;
            run.pass.current = mode;
            ++run.pass.processed;
            // A combination needs every significant mode, so the mode list is ignored when
            // combined results are on. Otherwise the list decides, and with both options off the
            // pass ends at once.
            if (!options.on(combined_element_results)) {
                if (!options.on(modal_element_results)) break;
                if (!selector.select(mode)) continue;
            }
            shapes.rewind();
            read_solution_column(shapes, run, run.frequency_count, mode,
                                 run.modal.mode_factor[mode - 1] * spectral_factor(run.modal, mode), solution);
            print_element_results(run, solution);
        }
    }

    if (nlc > 0) {
        RecordFile& control = units[job_control_unit];
        // The held loads follow the solution blocks: with 14 records to skip and 3 blocks, 17
        // records are passed over. The rewind makes this independent of which cases were read
        // above.
        control.rewind();
        control.skip_records(run.skip_count + run.block_count);
        run.held_loads = read_held_nodal_loads(control, run.node_count, nlc);
    }
    // Cleared once for both reaction passes: the marks are handed on from the static to the modal
    // pass and then to the results file.
    std::ranges::fill(marks, 0);
    run.analysis_code = 0;
    run.pass.start();
    CaseSelector static_selector(options.list(static_reactions));
    for (int c = 1; c <= nlc; ++c) {
        run.pass.current = c;
        ++run.pass.processed;
        // Called for each load case, selected or not; the selector is passed on instead of being
        // tested here.
        compute_support_reactions(run, c, false, reactions, marks, static_selector);
    }
    run.analysis_code = code;
    if (modal_pass_runs(run, code)) {
        run.pass.start();
        CaseSelector modal_selector(options.list(modal_reactions));
        for (int mode = 1; mode <= run.frequency_count; ++mode) {
            if (!mode_significant(run.modal, mode)) continue;
            run.pass.current = mode;
            ++run.pass.processed;
            compute_support_reactions(run, mode, true, reactions, marks, modal_selector);
            // `processed` counts significant modes only, so this holds at the last of them: if
            // modes 1, 3 and 4 of 5 count, the modes are combined at mode 4. It relies on
            // significant_modes agreeing with mode_significant.
            if (run.pass.processed == run.significant_modes) combine_modal_reactions(run, marks);
        }
    }

    if (run.results_wanted) {
        put_result_reactions(run, marks);
        if (code == 3) put_spectrum_data(run);
    }
}

}  // namespace klt
