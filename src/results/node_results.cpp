// Node results: the node result files filled from the solution and the mode shapes, and the node
// tables of the report (displacements, eigenvalues, mode shapes, spectrum displacements).
#include "results/node_results.hpp"

#include "common/work_units.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "results/result_stages.hpp"
#include "results/modal_values.hpp"
#include "results/stres_run.hpp"

#include <cmath>
#include <initializer_list>
#include <string_view>

namespace klt {

namespace {


// New page, heading lines (style 5), blank, column heading (style 4), blank.
void start_table(Listing& listing, std::initializer_list<std::string> headings, const std::string& columns) {
    listing.page_check(0);
    for (const std::string& h : headings) listing.list_line(h, 0, style_blue);
    listing.list_line(std::string_view{}, 1, style_black);
    listing.list_line(columns, 0, style_dark_blue);
    listing.list_line(std::string_view{}, 1, style_black);
}

// record_case is the position in the file, not the mode number: the two differ once a mode without
// significance has been passed over. Adding 0.0 after scaling keeps a negative zero from printing
// with a sign.
void print_node_rows(StresRun& run, RecordFile& file, std::int64_t record_case, double factor) {
    const int nn = run.node_count;
    for (int n = 1; n <= nn; ++n) {
        const NodeValues v = read_node_record(file, n, record_case, nn);
        ReportLine line;
        line << field_i(n, 5);
        for (double value : v) line << field_e(value * factor + 0.0, 12, 4, 'D', true);
        run.job.listing.list_line(line.text(), 0, style_black);
    }
}

// One case or mode of a node table kind: to the results file when one is wanted, else a page.
void node_table(StresRun& run, RecordFile& file, std::int64_t record_case, double factor,
                std::initializer_list<std::string> headings) {
    // The results file gets the same record and factor as the page would, but the headings are
    // dropped on this path.
    if (run.results_wanted) {
        put_node_values(run, file, record_case, factor);
        return;
    }
    start_table(run.job.listing, headings, node_table_heading());
    print_node_rows(run, file, record_case, factor);
}

void print_eigenvalue_table(StresRun& run) {
    Listing& listing = run.job.listing;
    ReportLine heading;
    heading << "TABELLA DEGLI AUTOVALORI - ITERAZIONE No." << field_i(run.modal.iterations, 3)
            << " - TOLLERANZA =" << field_e(run.modal.convergence, 11, 4, 'D');
    std::string columns = "Modo";
    // Each label is 15 wide, like the value fields below, and "Modo" matches the 4-wide mode
    // number; change them together.
    for (std::string_view label : {"Autovalore", "Pulsazione", "Frequenza", "Periodo"}) columns += field_right(label, 15);
    start_table(listing, {heading.text()}, columns);
    for (int mode = 1; mode <= run.frequency_count; ++mode) {
        // The stored value is the reciprocal of the eigenvalue. For 0.0025 the row shows
        // eigenvalue 400, omega 20, frequency 3.183 and period 0.314; for -0.0025 the eigenvalue
        // prints as -400 while the other three stay the same, being taken from its absolute value.
        const double lambda = 1.0 / run.modal.mu[mode - 1];
        const double omega = std::sqrt(std::abs(lambda));
        ReportLine line;
        line << field_i(mode, 4) << field_e(lambda, 15, 5, 'D', true) << field_e(omega, 15, 5, 'D', true)
             << field_e(0.1591549431 * omega, 15, 5, 'D', true) << field_e(6.2831853071796 / omega, 15, 5, 'D', true);
        listing.list_line(line.text(), 0, style_black);
    }
}

std::string frequency_text(double f) { return "(FREQ.=" + field_f(f, 8, 2) + " HZ)"; }

}  // namespace

// The widths follow print_node_rows: 5 for the node number and 12 for each of the six values, 77
// in all.
std::string node_table_heading() {
    std::string columns = " Nodo";
    for (std::string_view label : {"Spost-X", "Spost-Y", "Spost-Z", "Rotaz-XX", "Rotaz-YY", "Rotaz-ZZ"})
        columns += field_right(label, 12);
    return columns;
}

std::string spectrum_mode_line(const StresRun& run, int mode) {
    std::string text = frequency_text(run.modal.frequency[mode - 1]);
    // Any direction count other than 1 takes the note, matching spectral_factor, which leaves
    // those values unscaled.
    if (run.modal.direction_count != 1) return text + "  ** VALORI NORMALIZZATI **";
    text += " - DIR. (";
    for (int d = 0; d < 3; ++d) text += (d ? "," : "") + field_f(run.modal.direction[d], 5, 3);
    return text + ")";
}

// The control file is read strictly forward, so the order of the reads is the order of its
// records: node data, one skipped record, combination table, mass ratios when there is a modal
// part, then the solution blocks. Static records come first and modal ones after, each with links
// applied once its own file is filled.
void fill_node_result_files(StresRun& run) {
    UnitTable& units = run.job.units;
    RecordFile& control = units[job_control_unit];
    const int nlc = run.load_case_count, code = run.analysis_code;
    run.nodes = read_node_model(control, run.node_count, run.equation_count);
    const bool links = run.nodes.has_links();
    if (nlc > 0) {
        control.skip_record();  // T
        // Eleven values per load case, so 3 cases make a record of 33.
        run.combination_table.assign(static_cast<std::size_t>(nlc) * 11, 0.0);
        read_real_record(control, run.combination_table, std::int64_t{nlc} * 11);
        if (code != 0) control.skip_records(run.block_count);  // mass ratio records
        RecordFile& out = units[static_results_unit];
        const int written =
            distribute_solution(control, out, run.nodes, run.block_size, run.block_count, nlc, nullptr);
        if (links) apply_node_links(out, run.nodes, written);
        // Distribution stops reading at the last block it needs, so the position is not known from
        // the block count; rewinding and skipping from the start makes it definite.
        control.rewind();
        control.skip_records(run.skip_count);
    }
    if (code == 0) return;
    RecordFile& eigen = units[work_unit::eigen_results];
    eigen.rewind();
    eigen.skip_records(run.block_count);  // mass diagonal records
    // Both readers expect the file just past the mass records. The spectrum one passes over the
    // eigenvalue and mode factor records itself, so they must not be skipped here.
    run.modal = code == 3 ? read_modal_block(eigen) : read_mode_records(eigen, run.frequency_count);
    run.significant_modes = run.modal.significant_count;
    // With no significant mode nothing is written to the modal file, and its readers must check
    // the count first.
    if (run.significant_modes < 1) return;
    RecordFile& shapes = units[work_unit::mode_shapes];
    shapes.rewind();
    RecordFile& out = units[modal_results_unit];
    // All computed modes are passed, not just the significant ones, because each block has a
    // column for every mode; the flags in run.modal then decide which get records.
    const int written = distribute_solution(shapes, out, run.nodes, run.block_size, run.block_count,
                                            run.frequency_count, &run.modal);
    if (links) apply_node_links(out, run.nodes, written);
    // Comes last, when the records of all significant modes exist and their linked freedoms are
    // filled.
    if (code == 3) combine_spectrum_displacements(run);
}

void print_node_results(StresRun& run) {
    const StresOptions& options = run.options;
    const int code = run.analysis_code, nf = run.frequency_count;
    const bool spectrum = code == 3 && run.significant_modes > 0;
    if (spectrum && (options.on(modal_nodal_forces) || options.on(combined_nodal_forces)))
        print_equivalent_nodal_forces(run);

    if (options.on(static_displacements)) {
        // Static cases are stored without gaps, so the case number is also the record case; the
        // modal tables below need a separate counter.
        CaseSelector selector(options.list(static_displacements));
        for (int c = 1; c <= run.load_case_count; ++c) {
            if (!selector.select(c)) continue;
            ReportLine heading;
            heading << "SPOSTAMENTI E ROTAZIONI NODALI - CARICO" << field_i(c, 4);
            node_table(run, run.job.units[static_results_unit], c, 1.0, {heading.text()});
        }
    }
    if (code == 0) return;

    // Eigenvalues go out for every job with a modal part, with no option to switch them off.
    if (run.results_wanted) {
        put_eigenvalues(run);
    } else {
        print_eigenvalue_table(run);
    }

    RecordFile& modal = run.job.units[modal_results_unit];
    if (options.on(mode_shapes)) {
        CaseSelector selector(options.list(mode_shapes));
        for (int mode = 1, j = 0; mode <= nf; ++mode) {
            if (!mode_significant(run.modal, mode)) continue;
            // Counted before the selection test, so a mode that is significant but not selected
            // still takes up its record position. With flags Y, N, Y, selecting only mode 3 reads
            // record case 2.
            ++j;
            if (!selector.select(mode)) continue;
            ReportLine heading;
            heading << "TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO" << field_i(mode, 3) << " - "
                    << frequency_text(run.modal.frequency[mode - 1]);
            node_table(run, modal, j, 1.0, {heading.text()});
        }
    }
    // A modes-only job has no spectrum, hence no modal coefficients to scale by.
    if (code == 1) return;

    if (options.on(spectrum_displacements)) {
        CaseSelector selector(options.list(spectrum_displacements));
        for (int mode = 1, j = 0; mode <= nf; ++mode) {
            if (!mode_significant(run.modal, mode)) continue;
            ++j;
            if (!selector.select(mode)) continue;
            ReportLine heading;
            heading << "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA" << " - MODO" << field_i(mode, 3);
            // Reads the same records as the mode shape table; only the factor differs. One
            // direction multiplies by the mode's coefficient, otherwise the factor is 1.0 and the
            // heading says the values are normalised.
            node_table(run, modal, j, spectral_factor(run.modal, mode), {heading.text(), spectrum_mode_line(run, mode)});
        }
    }
    if (options.on(combined_displacements) && run.significant_modes > 0) print_combined_displacements(run);
}

}  // namespace klt
