// Support reactions: each element's internal force minus its loads at the freedoms without an
// equation, summed per node, stored on the node result files and tabulated.
#include "results/support_reactions.hpp"

#include "common/work_units.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "results/finite_check.hpp"
#include "results/node_results.hpp"
#include "results/modal_values.hpp"
#include "results/stres_run.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

namespace klt {

namespace {


// Position of K(i, j), 0-based, in the packed upper triangle by columns.
std::size_t packed_index(std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return j * (j + 1) / 2 + i;
}

// Element displacements from the node records of this case: each node's record read once.
std::vector<double> element_displacements(StresRun& run, const ElementStiffnessRecord& element,
                                          RecordFile& file, std::int64_t record_case, double factor) {
    const std::size_t nd = element.dof_codes.size();
    std::vector<double> u(nd, 0.0);
    std::vector<bool> filled(nd, false);
    for (std::size_t p = 0; p < nd; ++p) {
        if (filled[p]) continue;
        const int node = std::abs(element.dof_codes[p]) / 8;
        const NodeValues values = read_node_record(file, node, record_case, run.node_count);
        for (std::size_t q = p; q < nd; ++q) {
            if (filled[q] || std::abs(element.dof_codes[q]) / 8 != node) continue;
            const int k = std::abs(element.dof_codes[q]) % 8;
            u[q] = (k >= 1 && k <= 6 ? values[static_cast<std::size_t>(k - 1)] : 0.0) * factor;
            filled[q] = true;
        }
    }
    return u;
}

// The place among the reactions (6 per node) of a held freedom's code -(8·node + k); empty for
// a freedom with an equation or a code that names none.
std::optional<std::size_t> reaction_index(std::int32_t code) {
    if (code >= 0) return std::nullopt;
    const std::int64_t node = -std::int64_t{code} / 8, k = -std::int64_t{code} % 8;
    if (k < 1 || k > 6) return std::nullopt;
    return static_cast<std::size_t>((node - 1) * 6 + k - 1);
}

// Marks the freedoms without an equation that the element has, 6 per node as the reactions.
void mark_held_freedoms(const ElementStiffnessRecord& element, std::vector<bool>& held) {
    for (const std::int32_t code : element.dof_codes)
        if (const std::optional<std::size_t> at = reaction_index(code)) held[*at] = true;
}

std::string mode_heading(int mode) {
    ReportLine h;
    h << "REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - MODO N." << field_i(mode, 3);
    return h.text();
}

}  // namespace

std::string reaction_table_heading() {
    std::string columns = " Nodo";
    for (std::string_view label : {"FX", "FY", "FZ", "MX", "MY", "MZ"})
        columns += std::string(12 - label.size(), ' ') + std::string(label);
    return columns;
}

void add_element_reactions(const ElementStiffnessRecord& element, std::span<const double> u,
                           std::span<const double> factors, std::span<double> reactions) {
    const std::size_t nd = element.dof_codes.size();
    const std::size_t loads_at = nd * (nd + 1) / 2;
    const double sign = element.reaction_flag != 0 ? -1.0 : 1.0;
    for (std::size_t p = 0; p < nd; ++p) {
        const std::optional<std::size_t> at = reaction_index(element.dof_codes[p]);
        if (!at) continue;  // an equation, or not a freedom: nothing to add
        double r = 0.0;
        for (std::size_t q = 0; q < nd; ++q) r += element.values[packed_index(p, q)] * u[q];
        for (std::size_t s = 0; s < std::min<std::size_t>(factors.size(), 8); ++s)
            r -= element.values[loads_at + s * nd + p] * factors[s];
        reactions[*at] += sign * r;
    }
}

void compute_support_reactions(StresRun& run, int number, bool mode, std::span<double> reactions,
                               std::span<std::int32_t> marks, CaseSelector& selector) {
    const int nn = run.node_count;
    RecordFile& stiffness = run.job.units[work_unit::element_stiffness];
    RecordFile& results = run.job.units[mode ? modal_results_unit : static_results_unit];
    const int j = run.pass.processed;
    const std::int64_t displacement_case = mode ? j : number;
    const std::int64_t reaction_case =
        mode ? std::int64_t{run.significant_modes} + j + 1 : std::int64_t{run.load_case_count} + number;
    const double factor = mode ? spectral_factor(run.modal, number) : 1.0;
    const std::span<const double> factors = mode ? std::span<const double>{} : run.case_factors(number);

    stiffness.rewind();
    std::ranges::fill(reactions, 0.0);
    const RecordLimits limits{.node_count = nn, .equation_count = run.equation_count};
    ElementStiffnessRecord element;
    RecordScratch scratch;
    // Only an element with a restrained freedom or a reaction flag has reactions: the others'
    // values are not unpacked.
    const StiffnessValuesWanted has_reactions = [](std::span<const std::int32_t> codes) {
        return std::ranges::any_of(codes, [](std::int32_t c) { return c < 0; });
    };
    const auto of_case = [number](const HeldNodalLoad& h) { return h.load_case == number; };
    const bool held_loads = !mode && std::ranges::any_of(run.held_loads, of_case);
    std::vector<bool> element_held(held_loads ? std::size_t(nn) * 6 : 0, false);
    for (int e = 0; e < run.element_count; ++e) {
        read_stiffness_record(stiffness, limits, scratch, element, has_reactions);
        if (element.values.empty()) continue;  // inactive, or turned down above
        const std::vector<double> u = element_displacements(run, element, results, displacement_case, factor);
        add_element_reactions(element, u, factors, reactions);
        if (held_loads) mark_held_freedoms(element, element_held);
    }
    // The force a support applies balances the elements and the load put on the node. A held
    // freedom that no element has (a rotation of trusses, a node no element reaches) is none of
    // the model's: its load reaches no support.
    if (held_loads)
        for (const HeldNodalLoad& h : run.held_loads | std::views::filter(of_case))
            for (std::size_t k = 0; k < 6; ++k) {
                const std::size_t at = static_cast<std::size_t>(h.node - 1) * 6 + k;
                if (element_held[at]) reactions[at] -= h.values[k];
            }

    const bool print = !run.results_wanted && run.options.on(mode ? modal_reactions : static_reactions) &&
                       selector.select(number);
    Listing& listing = run.job.listing;
    std::array<double, 6> totals{};
    bool any_row = false;
    for (int n = 1; n <= nn; ++n) {
        NodeValues r{};
        std::copy_n(reactions.begin() + static_cast<std::ptrdiff_t>(n - 1) * 6, 6, r.begin());
        check_results_finite(run.job.listing, pass_name(run), r, "Nodo", n);
        write_node_record(results, n, reaction_case, nn, r);
        if (std::ranges::all_of(r, [](double v) { return v == 0.0; })) continue;
        marks[static_cast<std::size_t>(n - 1)] = 1;
        ReportLine line;
        line << field_i(n, 5);
        for (std::size_t k = 0; k < 6; ++k) {
            if (r[k] != 0.0) totals[k] += r[k];
            line << (r[k] != 0.0 ? field_e(r[k], 12, 4, 'D') : field_x(12));
        }
        if (!print) continue;
        if (!any_row) {
            listing.page_check(0);
            if (mode) {
                listing.list_line(mode_heading(number), 0, style_blue);
                listing.list_line(spectrum_mode_line(run, number), 0, style_blue);
            } else {
                ReportLine h;
                h << "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N." << field_i(number, 4);
                listing.list_line(h.text(), 0, style_blue);
            }
            listing.list_line(std::string_view{}, 1, style_black);
            listing.list_line(reaction_table_heading(), 0, style_dark_blue);
            listing.list_line(std::string_view{}, 1, style_black);
            any_row = true;
        }
        listing.list_line(line.text(), 0, style_black);
    }
    if (any_row) {
        listing.list_line(std::string_view{}, 1, style_black);
        ReportLine line;
        line << "  TOT ";
        for (double t : totals) line << field_e(t, 12, 4, 'D');
        listing.list_line(line.text(), 0, style_black);
    }
}

}  // namespace klt

