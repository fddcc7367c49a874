// Stages of the results module that come with the modal combination and the results file: the
// equivalent nodal forces, combined displacements and reactions, and the results-file sections.
#include "results/result_stages.hpp"

#include "common/work_units.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "results/element_results.hpp"
#include "results/finite_check.hpp"
#include "results/modal_combination.hpp"
#include "results/node_results.hpp"
#include "results/stres_run.hpp"
#include "results/support_reactions.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

namespace {


// "COMBIN. " and the rule name, or the double sum with its duration (`dbl` the text before T=).
std::string combination_text(int rule, std::string_view dbl) {
    ReportLine line;
    // A negative rule carries the duration itself: rule -10 prints the text in dbl, then " 10
    // SEC". Widening to 64 bits before the sign change keeps even the lowest int in range.
    if (rule >= 0)
        line << "COMBIN. " << combination_rule_name(rule);
    else
        line << dbl << field_i(-std::int64_t{rule}, 3) << " SEC";
    return line.text();
}

// Blank lines set the column labels off from the headings above and the rows below, so callers
// print their first row straight after this call.
void start_table(Listing& listing, std::span<const std::string> headings, const std::string& columns) {
    listing.page_check(0);
    for (const std::string& h : headings) listing.list_line(h, 0, style_blue);
    listing.list_line(std::string_view{}, 1, style_black);
    listing.list_line(columns, 0, style_dark_blue);
    listing.list_line(std::string_view{}, 1, style_black);
}

// Five characters for the node number, then twelve per force, the same widths force_row prints
// with; the labels end in columns 17, 29 and 41, above the last character of their numbers.
std::string force_columns() {
    std::string columns = " Nodo";
    for (std::string_view label : {"FX", "FY", "FZ"}) columns += std::string(12 - label.size(), ' ') + std::string(label);
    return columns;
}

// Combines values(i, j) (column j = significant mode j, n values each) whose columns are
// normalised: each direction's coefficients multiply them, and with three directions the results
// are combined by the square root of the sum of squares.
void combine_normalised(const ModalCombination& c, std::vector<double>& values, std::size_t n,
                        std::span<double> result) {
    // The scaling overwrites the caller's values, so they must be refilled before another call.
    // With more directions they go to combine still normalised, because one factor per mode cannot
    // stand for several directions.
    if (c.direction_count() == 1) {
        const std::size_t m = c.significant_modes().size();
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t i = 0; i < n; ++i) values[j * n + i] *= c.coefficient(static_cast<int>(j), 3);
    }
    c.combine(values, n, result);
}

// Negative zero counts as zero here, while a NaN counts as nonzero.
bool any_nonzero(std::span<const double> v) {
    return std::ranges::any_of(v, [](double x) { return x != 0.0; });
}

// The mass of every equation from the mass diagonal records of the eigen results file.
std::vector<double> equation_masses(StresRun& run) {
    // The mass records are read in sequence from the start of the file, hence the rewind. Whole
    // blocks are read and the tail is then trimmed: with 3 blocks of 100 and 250 equations, 300
    // values are read and 250 kept.
    RecordFile& eigen = run.job.units[work_unit::eigen_results];
    eigen.rewind();
    const auto neqb = static_cast<std::size_t>(run.block_size);
    // A negative block count is taken as 0, since converted to an unsigned size it would ask for a
    // huge vector.
    std::vector<double> masses(neqb * static_cast<std::size_t>(std::max(run.block_count, 0)));
    for (int b = 0; b < run.block_count; ++b)
        read_real_record(eigen, std::span(masses).subspan(static_cast<std::size_t>(b) * neqb, neqb),
                         static_cast<std::int64_t>(neqb));
    masses.resize(static_cast<std::size_t>(run.equation_count));
    return masses;
}

// F_d = m(e) phi_d / mu of a node for a mode's normalised values (no coefficient yet).
std::array<double, 3> nodal_forces(const StresRun& run, std::span<const double> masses, int node,
                                   const NodeValues& phi, double mu) {
    std::array<double, 3> f{};
    for (int d = 0; d < 3; ++d) {
        // Equation numbers count from 1; a direction without a positive one keeps force 0. With
        // mass 2, phi 0.5 and mu 4 the force is 2 * 0.5 / 4 = 0.25. The three rotations in phi are
        // not used.
        const std::int32_t e = run.nodes.equation(node, d + 1);
        if (e > 0) f[static_cast<std::size_t>(d)] = masses[static_cast<std::size_t>(e - 1)] * phi[static_cast<std::size_t>(d)] / mu;
    }
    return f;
}

ReportLine force_row(int node, std::span<const double> f) {
    ReportLine line;
    line << field_i(node, 5);
    // Adding 0.0 turns a negative zero into a positive one, so no "-0" reaches the table.
    for (double v : f) line << field_e(v + 0.0, 12, 4, 'D', true);
    return line;
}

void print_force_totals(Listing& listing, std::span<const double> totals) {
    listing.list_line(std::string_view{}, 1, style_black);
    ReportLine line;
    // The label is five characters wide, like the node number in force_row, which keeps the totals
    // under their columns.
    line << "TOT. ";
    for (double v : totals) line << field_e(v + 0.0, 12, 4, 'D', true);
    listing.list_line(line, 0, style_dark_blue);
}

// Gathers one node's six values from consecutive cases of the file, mode j taking places 6j to 6j
// + 5, then combines them. The flag says whether the modal coefficients are still to be applied:
// displacements need them, reactions already hold them, and applying them twice would square their
// effect.
NodeValues combined_node(const ModalCombination& c, RecordFile& file, int node, std::int64_t first_case,
                         int node_count, bool normalised) {
    const std::size_t u = c.significant_modes().size();
    std::vector<double> values(6 * u);
    for (std::size_t j = 0; j < u; ++j) {
        const NodeValues v = read_node_record(file, node, first_case + static_cast<std::int64_t>(j), node_count);
        std::copy(v.begin(), v.end(), values.begin() + static_cast<std::ptrdiff_t>(6 * j));
    }
    NodeValues result{};
    if (normalised)
        combine_normalised(c, values, 6, result);
    else
        c.combine(values, 6, result);
    return result;
}

std::array<std::int32_t, 28> header_values(const StresRun& run) {
    const ModuleStatusBlock& s = run.job.status;
    std::array<std::int32_t, 28> v{};
    // Places 0 to 9 repeat one status value; the 18 values below fill places 10 to 27. The order
    // matters to ResultsFile::rewrite_header, which puts full counts at places 10, 14 and 20: node
    // and element counts are already there, but the restrained-node count replaces the eigen page
    // number.
    std::fill_n(v.begin(), 10, s.group_header[0]);
    const auto w = [](std::int64_t x) { return static_cast<std::int32_t>(x); };
    const std::array<std::int32_t, 18> rest{s.node_count, s.max_bandwidth, s.groups_done, w(run.layout.word18),
                                            s.eigen_page_number, w(run.layout.word20), s.analysis_code,
                                            run.significant_modes, s.subspace_size, s.load_case_count,
                                            s.element_count, s.block_size, s.block_count, s.page_number,
                                            w(run.layout.word29), w(run.layout.word30), w(run.layout.word31),
                                            w(run.layout.word32)};
    std::copy(rest.begin(), rest.end(), v.begin() + 10);
    return v;
}

}  // namespace

// Two independent tables share the masses and the modal file. The first scales one mode at a time
// by its spectral factor; the second keeps the forces normalised and leaves the coefficients to
// the combination.
void print_equivalent_nodal_forces(StresRun& run) {
    const int nn = run.node_count, nf = run.frequency_count;
    const std::vector<double> masses = equation_masses(run);
    const ModalCombination c(run.modal, nf);
    RecordFile& modal = run.job.units[modal_results_unit];
    Listing& listing = run.job.listing;

    if (run.options.on(modal_nodal_forces)) {
        CaseSelector selector(run.options.list(modal_nodal_forces));
        // The modal file holds cases for significant modes alone, so j counts those while mode
        // counts every mode. If modes 1, 3 and 4 are significant, mode 4 is read as case 3. The
        // count must rise before the selection test, or an unselected mode would shift the cases
        // after it.
        for (int mode = 1, j = 0; mode <= nf; ++mode) {
            if (!mode_significant(run.modal, mode)) continue;
            ++j;
            if (!selector.select(mode)) continue;
            const double mu = run.modal.mu[mode - 1];
            const double factor = spectral_factor(run.modal, mode);
            ReportLine heading;
            heading << "FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - MODO" << field_i(mode, 3);
            const std::array<std::string, 2> headings{heading.text(), spectrum_mode_line(run, mode)};
            start_table(listing, headings, force_columns());
            std::array<double, 3> totals{};
            for (int n = 1; n <= nn; ++n) {
                std::array<double, 3> f = nodal_forces(run, masses, n, read_node_record(modal, n, j, nn), mu);
                // The right-hand assignment runs first: the force is scaled in place and the
                // scaled value is added to the total.
                for (std::size_t d = 0; d < 3; ++d) totals[d] += f[d] *= factor;
                check_results_finite(listing, mode_name(mode), f, "Nodo", n);
                // Nodes with three zero forces get no row; their values were still checked and
                // added to the totals.
                if (any_nonzero(f)) listing.list_line(force_row(n, f), 0, style_black);
            }
            print_force_totals(listing, totals);
        }
    }

    if (!run.options.on(combined_nodal_forces)) return;
    const std::vector<int>& modes = c.significant_modes();
    const std::size_t u = modes.size();
    const std::array<std::string, 1> heading{"FORZE NODALI EQUIVALENTI - SPETTRO DI RISPOSTA - " +
                                             combination_text(run.modal.rule, "COMBIN. DBLSUM - T=")};
    start_table(listing, heading, force_columns());
    // Totals are summed over the nodes within a mode and combined afterwards, because a
    // combination is not linear. Under a square root of squares, forces 3 and -3 of one mode would
    // combine to 3 and 3 and add up to 6, though that mode's resultant is 0.
    std::vector<double> mode_totals(3 * u, 0.0);  // per mode, normalised
    std::vector<double> values(3 * u);
    for (int n = 1; n <= nn; ++n) {
        for (std::size_t j = 0; j < u; ++j) {
            // The list of significant modes counts from 0, while mode numbers count from 1. The
            // position j, not the mode number, picks the case in the modal file.
            const int mode = modes[j] + 1;
            const std::array<double, 3> f = nodal_forces(
                run, masses, n, read_node_record(modal, n, static_cast<std::int64_t>(j) + 1, nn), run.modal.mu[mode - 1]);
            for (std::size_t d = 0; d < 3; ++d) {
                values[3 * j + d] = f[d];
                mode_totals[3 * j + d] += f[d];
            }
        }
        std::array<double, 3> combined{};
        // This may scale the values in place, which does no harm because the loop above refills
        // the whole vector for the next node.
        combine_normalised(c, values, 3, combined);
        check_results_finite(listing, combination_name, combined, "Nodo", n);
        if (any_nonzero(combined)) listing.list_line(force_row(n, combined), 0, style_black);
    }
    std::array<double, 3> totals{};
    combine_normalised(c, mode_totals, 3, totals);
    print_force_totals(listing, totals);
}

// Writes the combination as case u + 1, right behind the u modal cases it reads. The mode count in
// run must equal the size of the combination's list, or the result would land on a modal case or
// leave a gap. The table and the results file read this case, so they come later.
void combine_spectrum_displacements(StresRun& run) {
    const ModalCombination c(run.modal, run.frequency_count);
    RecordFile& modal = run.job.units[modal_results_unit];
    const int nn = run.node_count;
    const std::int64_t u = run.significant_modes;
    for (int n = 1; n <= nn; ++n) {
        const NodeValues combined = combined_node(c, modal, n, 1, nn, true);
        check_results_finite(run.job.listing, combination_name, combined, "Nodo", n);
        write_node_record(modal, n, u + 1, nn, combined);
    }
}

void print_combined_displacements(StresRun& run) {
    const std::array<std::string, 1> heading{"SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - " +
                                             combination_text(run.modal.rule, "COMBIN. DBLSUM  T=")};
    Listing& listing = run.job.listing;
    start_table(listing, heading, node_table_heading());
    RecordFile& modal = run.job.units[modal_results_unit];
    const int nn = run.node_count;
    for (int n = 1; n <= nn; ++n) {
        // Reads the case that combine_spectrum_displacements stored. Unlike the force tables, this
        // one gives a row to nodes whose values are all zero.
        const NodeValues v = read_node_record(modal, n, std::int64_t{run.significant_modes} + 1, nn);
        ReportLine line;
        line << field_i(n, 5);
        for (double value : v) line << field_e(value + 0.0, 12, 4, 'D', true);
        listing.list_line(line, 0, style_black);
    }
}

// With u modes the modal file holds displacements in cases 1 to u, their combination in u + 1,
// modal reactions in u + 2 to 2u + 1 and their combination in 2u + 2. For u = 3 that is 1-3, 4,
// 5-7 and 8. Marks must still be flags by node here, so this runs before put_result_reactions
// repacks them.
void combine_modal_reactions(StresRun& run, std::span<std::int32_t> marks) {
    const ModalCombination c(run.modal, run.frequency_count);
    RecordFile& modal = run.job.units[modal_results_unit];
    const int nn = run.node_count;
    const std::int64_t u = run.significant_modes;
    // Printing depends on the option and on no results being wanted; the combined records are
    // written either way.
    const bool print = run.options.on(combined_reactions) && !run.results_wanted;
    Listing& listing = run.job.listing;
    bool any_row = false;
    for (int n = 1; n <= nn; ++n) {
        if (marks[static_cast<std::size_t>(n - 1)] == 0) continue;
        // One direction: the modal reactions already hold the modal coefficient.
        const NodeValues r = combined_node(c, modal, n, u + 2, nn, false);
        check_results_finite(listing, combination_name, r, "Nodo", n);
        write_node_record(modal, n, 2 * u + 2, nn, r);
        if (!print || !any_nonzero(r)) continue;
        // The headings wait for the first row with a nonzero reaction, so a job without one prints
        // no empty table.
        if (!any_row) {
            const std::array<std::string, 1> heading{"REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - " +
                                                     combination_text(run.modal.rule, "COMBIN. DBLSUM - T=")};
            start_table(listing, heading, reaction_table_heading());
            any_row = true;
        }
        ReportLine line;
        line << field_i(n, 5);
        // A zero component leaves twelve blanks, which keeps the later columns in place.
        for (double v : r) line << (v != 0.0 ? field_e(v, 12, 4, 'D') : field_x(12));
        listing.list_line(line, 0, style_black);
    }
}

void write_results_header(StresRun& run) {
    // The values are kept in run because rewrite_results_header sends the same set again with the
    // final counts.
    run.results_header = header_values(run);
    run.results_file->write_header(run.job.status.title, run.results_header);
}

// Needs the values saved by write_results_header, and the restrained-node count that
// put_result_reactions sets; called before the latter, it would record an outdated count.
void rewrite_results_header(StresRun& run) {
    const ModuleStatusBlock& s = run.job.status;
    run.results_file->rewrite_header(run.results_header, s.node_count, run.restrained_node_count, s.element_count);
}

// Three nodes fill a record of 18 values. The closing flush pads the last one, so the next section
// starts on a new record: 100 nodes give 600 values, 33 full records and one with 6 values and 12
// zeros.
void put_node_values(StresRun& run, RecordFile& file, std::int64_t record_case, double factor) {
    ResultsFile& out = *run.results_file;
    for (int n = 1; n <= run.node_count; ++n) {
        NodeValues v = read_node_record(file, n, record_case, run.node_count);
        for (double& x : v) x *= factor;
        out.put_reals(v);
    }
    out.flush_reals();
}

void put_combined_displacements(StresRun& run) {
    // The factor is 1 because the stored combination already contains the modal coefficients.
    put_node_values(run, run.job.units[modal_results_unit], std::int64_t{run.significant_modes} + 1, 1.0);
}

void put_eigenvalues(StresRun& run) {
    // The array is written at its full length whatever the number of modes, so the section has a
    // fixed size and unused places hold 0.
    std::array<double, max_modes> mu{};
    std::size_t at = 0;
    const int nf = std::min(run.frequency_count, max_modes);
    // Significant modes come first, in the order of their cases in the modal file, then the
    // others. With modes 2 and 4 significant out of four, the order is 2, 4, 1, 3.
    for (bool significant : {true, false})
        for (int mode = 1; mode <= nf; ++mode)
            if (mode_significant(run.modal, mode) == significant) mu[at++] = run.modal.mu[mode - 1];
    run.results_file->put_reals(mu);
    run.results_file->flush_reals();
}

void put_result_reactions(StresRun& run, std::span<std::int32_t> marks) {
    // Cleared before the early returns, so that a run writing no reactions also reports no
    // restrained nodes in the header.
    run.restrained_node_count = 0;
    const StresOptions& o = run.options;
    const int nlc = run.load_case_count, nn = run.node_count;
    const std::int64_t u = run.significant_modes;
    const bool spectrum = run.analysis_code == 3 && u >= 1;
    if (!o.on(static_reactions) && !o.on(modal_reactions) && !o.on(combined_reactions)) return;
    if (nlc == 0 && !spectrum) return;

    std::vector<std::int32_t> listed;
    for (int n = 1; n <= nn; ++n)
        if (marks[static_cast<std::size_t>(n - 1)] != 0) listed.push_back(n);
    // From here marks holds node numbers packed at the front instead of flags by node: 0, 1, 0, 1
    // becomes 2, 4, 0, 0. The list had to be built first, as this wipes the flags.
    std::ranges::fill(marks, 0);
    std::ranges::copy(listed, marks.begin());
    run.restrained_node_count = static_cast<int>(listed.size());
    if (listed.empty()) return;

    ResultsFile& out = *run.results_file;
    // The node numbers are flushed before the reactions because integers and reals have separate
    // buffers; otherwise a partly filled integer record could land behind the reactions it
    // describes.
    out.put_ints(listed);
    out.flush_ints();
    const auto put_case = [&](RecordFile& file, std::int64_t record_case) {
        for (std::int32_t n : listed) out.put_reals(read_node_record(file, n, record_case, nn));
        out.flush_reals();
    };
    // Static reactions lie in cases nlc + 1 to 2 nlc of the static file; with 3 load cases these
    // are 4, 5 and 6.
    if (o.on(static_reactions))
        for (int c = 1; c <= nlc; ++c) put_case(run.job.units[static_results_unit], nlc + c);
    if (spectrum && (o.on(modal_reactions) || o.on(combined_reactions))) {
        RecordFile& modal = run.job.units[modal_results_unit];
        // The modal reactions go out even when just the combined ones were asked for; the
        // combination then follows as the last case.
        for (std::int64_t j = 1; j <= u; ++j) put_case(modal, u + j + 1);
        if (o.on(combined_reactions)) put_case(modal, 2 * u + 2);
    }
}

void put_spectrum_data(StresRun& run) {
    // A copy, because the loop below changes signs: a negative frequency marks a mode that is not
    // significant, so 12.5 is written as -12.5. The values in run stay as they are.
    ModalDataBlock b = run.modal;
    for (int m = 0; m < std::min(run.frequency_count, max_modes); ++m)
        if (!mode_significant(b, m + 1)) b.frequency[m] = -b.frequency[m];
    ResultsFile& out = *run.results_file;
    // No flush separates these arrays, so they run on across record borders and only the end of
    // the section is padded.
    out.put_reals(b.frequency);
    out.put_reals(b.damping);
    for (const auto* group : {&b.effective_mass, &b.participation, &b.modal_coefficient, &b.spectral_displacement})
        for (const auto& a : *group) out.put_reals(a);
    std::vector<double> tail{b.convergence, b.direction[0], b.direction[1], b.direction[2], b.scale, b.threshold};
    for (const auto* a : {&b.total_mass, &b.mass_ratio_sum, &b.significant_ratio_sum}) tail.insert(tail.end(), a->begin(), a->end());
    out.put_reals(tail);
    out.flush_reals();
}

// Leading records: beams carry their stations and flexible length, shells their corner count.
void put_element_result_block(StresRun& run, const ElementResultBlock& block) {
    if (!run.results_file) return;  // the module opens it; element passes run without it in tests
    ResultsFile& file = *run.results_file;
    const int mode = run.job.settings.interface_mode();
    // An inactive element still takes a complete block, with one record of zeros as data, so that
    // block positions do not depend on which elements are active.
    if (!block.active) {
        put_element_result_block(file, mode, ResultBlockLead::blank, {}, std::vector<double>(values_per_result_record));
        return;
    }
    std::span<const double> data = block.values;
    if (block.element_type == 2) {
        // The count leaves out the last position, although that position is written too: five
        // positions give a count of 4 and six leading values. The test for an empty list keeps the
        // unsigned subtraction from wrapping. More than 17 positions would overflow the single
        // leading record.
        const std::size_t stations = block.station_positions.empty() ? 0 : block.station_positions.size() - 1;
        std::vector<double> leading{static_cast<double>(stations)};
        leading.insert(leading.end(), block.station_positions.begin(), block.station_positions.end());
        put_element_result_block(file, mode, ResultBlockLead::with_count, leading, data);
        return;
    }
    if (block.element_type == 6) {
        const std::vector<double> leading{static_cast<double>(block.corner_count)};
        put_element_result_block(file, mode, ResultBlockLead::with_count, leading, data);
        return;
    }
    // Plane elements give their first two selected points; the rest one record.
    data = data.first(std::min<std::size_t>(data.size(), values_per_result_record));
    // The data was cut to at most 18 values, one record; the minimum keeps first() within a
    // shorter list.
    put_element_result_block(file, mode, ResultBlockLead::blank, {}, data);
}

void put_beam_end_forces(StresRun& run, std::span<const double, 12> forces) {
    // End forces go straight to a record without passing through the real buffer.
    if (run.results_file) run.results_file->put_end_forces(forces);
}

}  // namespace klt
