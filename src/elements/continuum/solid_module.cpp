// The SOLID element module: groups of eight-node bricks and six-node wedges.
#include "elements/continuum/solid_module.hpp"

#include "elements/continuum/continuum_cards.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace klt {

namespace {

// Reads one group of bricks and wedges from the job's cards, forms each active element and writes
// its records and its line of the listing. The worker reads the group's tables first, since the
// element cards follow them, then gives generate_elements three callbacks: one reads and
// normalises a card, one forms an active element, one reports an inactive one. The callbacks share
// the data of the last active card and a single work area, which is cleared, filled, located and
// finished for each active element in that order.
constexpr int solid_capacity = 72;  // 24 own freedoms and two for each tied translation

// Header words 2 to 6.
struct SolidGroupCard {
    int elements, materials, max_rows, pressures, face;
};

void list_group_head(Listing& listing, int group, const SolidGroupCard& card) {
    ReportLine title;
    title << "........  ELEMENTI SOLIDI A 8 NODI - GRUPPO" << field_i(group, 5);
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 1);
    constexpr std::array<std::string_view, 5> counts{
        "Numero di Elementi                   =", "Numero di Materiali                  =",
        "Numero Massimo di Temperature        =", "Numero di Carichi di Pressione       =",
        "Stampa Sforzi su Superficie:  Faccia ="};
    const int values[5] = {card.elements, card.materials, card.max_rows, card.pressures, card.face};
    for (int k = 0; k < 5; ++k) {
        ReportLine line;
        line << counts[k] << field_i(values[k], 6);
        listing.list_line(line, 0, style_dark_blue);
    }
}

void list_element_heading(Listing& listing) {
    listing.page_check(0);
    listing.list_line("DATI ELEMENTI SOLIDI A 8 NODI", 0, style_blue);
    skip_lines(listing, 2);
    // The widths match the element line printed in solid_group: six columns for the number and for
    // each of the eight nodes, then 5, 4, 9 and 6, which makes 78. A width changed in one place
    // has to change in the other.
    listing.list_line(heading_columns(" Elem.", {"I", "J", "K", "L", "M", "N", "O"}, 12, 6) +
                          "     P  Mat  Pr  Tem.Rif Banda",
                      0, style_dark_blue);
    skip_lines(listing, 1);
}

// The values of an element card the frame does not look at.
struct SolidCard {
    int number = 0;
    std::array<int, brick_nodes> nodes{};
    int material = 0;
    double tref = 0;
    int increment = 0;
};

// Both pairs must coincide; one pair alone leaves the element a brick. Generation adds the same
// step to all eight nodes, so elements generated from a wedge are wedges too.
bool is_wedge(std::span<const int> nodes) { return nodes[2] == nodes[3] && nodes[6] == nodes[7]; }

}  // namespace

void check_solid_card(std::span<std::int32_t, 14> header, const GroupCardExtras&, int) {
    if (header[0] != 5 || header[1] < 1 || header[2] < 0 || header[3] < 0 || header[4] < 0 || header[5] < 0 ||
        header[5] > 6)
        report_solver_error(solid_group_card);
    // The defaults go into the job's own header, so solid_group and the group header on the stress
    // file both see 1 instead of 0.
    if (header[2] == 0) header[2] = 1;
    if (header[3] == 0) header[3] = 1;
}

void solid_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    const auto header = group.header();
    const SolidGroupCard card{header[1], header[2], header[3], header[4], header[5]};
    const NodeData& node_data = group.nodes;
    const int node_count = node_data.node_count;
    list_group_head(listing, group.number, card);

    const ContinuumGroupTables tables = read_group_tables(
        job.cards, solid_cards,
        {.elements = card.elements, .materials = card.materials, .max_rows = card.max_rows, .pressures = card.pressures},
        node_count, &listing);
    list_element_heading(listing);

    const GlobalLoadMultipliers& mult = tables.multipliers;
    const bool thermal = std::any_of(mult.temperature.begin(), mult.temperature.end(), [](double m) { return m != 0; });

    ElementWorkArea work(brick_freedoms, solid_capacity, 12, 1);
    GroupTotals totals;
    SolidCard last;  // the last active card taken: material and reference temperature of generated elements
    // The card just read waits here until its own element is formed, because the elements
    // generated in the gap before it still use last. With material 1 on card 1 and material 2 on
    // card 5, elements 2 to 4 get 1 and element 5 gets 2.
    SolidCard read;

    const auto read_card = [&] {
        SolidCard c;
        job.cards.next().read(c.number, std::span<int>(c.nodes), c.material, c.tref, c.increment);
        if (c.number < 1 || c.number > card.elements) report_solver_error(solid_element_card);
        if (c.nodes[0] > 0) {
            // Nodes 1 2 3 4 5 6 0 0 become 1 2 3 3 4 5 6 6. This comes before the range check
            // below, which the two zeros would fail.
            if (c.nodes[6] == 0 && c.nodes[7] == 0)  // a wedge by six nodes: I J K K L M N N
                c.nodes = {c.nodes[0], c.nodes[1], c.nodes[2], c.nodes[2], c.nodes[3], c.nodes[4], c.nodes[5], c.nodes[5]};
            if (c.material < 0 || c.material > card.materials) report_solver_error(solid_element_card);
            for (int n : c.nodes)
                if (n < 1 || n > node_count) report_solver_error(solid_element_card);
            if (c.material == 0) c.material = 1;
            if (c.increment == 0) c.increment = 1;
            read = c;
        }
        GenerationCard g{c.number, {}, c.increment};
        std::copy(c.nodes.begin(), c.nodes.end(), g.nodes.begin());
        return g;
    };

    const auto active = [&](int number, std::span<const int> nodes, bool from_card) {
        if (from_card) last = read;
        // Wedge or brick, and with it the stress face, follow the element's own nodes.
        const bool wedge = is_wedge(nodes);
        SolidElement element{.nodes = {}, .wedge = wedge, .face = wedge && card.face == 2 ? 0 : card.face, .tref = last.tref};
        for (int i = 0; i < brick_nodes; ++i) {
            const int n = nodes[i] - 1;
            element.nodes.x[i] = node_data.x[n];
            element.nodes.y[i] = node_data.y[n];
            element.nodes.z[i] = node_data.z[n];
            element.nodes.t[i] = node_data.t[n];
        }
        // A material number no card defined has no constants to form the element from.
        const ContinuumMaterial* defined = tables.material(last.material);
        // A number within the group's material count can still have no entry, an undefined one or
        // an empty table. The code below uses the material without another test, so
        // report_solver_error must not return.
        if (defined == nullptr || !defined->defined || defined->table.empty()) report_solver_error(solid_element_card);
        const ContinuumMaterial& m = *defined;
        element.weight = m.weight;
        element.density = m.density;
        auto [te, xc, yc] = solid_centroid(element.nodes, wedge);
        if (node_data.single_t) te = node_data.t[0];
        SolidMaterialCard material_card{.rows = m.table, .beta = m.beta, .axes = std::clamp(m.axes_code, -1, 1)};
        if (m.axes_code > 0)
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = node_data.position(m.axis_nodes[k]);
                material_card.axis_nodes[k] = {p[0], p[1], p[2]};
            }
        const SolidMaterial material = solid_material_matrix(material_card, te, xc, yc);

        SolidLoads loads{.acceleration = mult.acceleration, .temperature = mult.temperature,
                         .angular_velocity = mult.angular_velocity, .thermal = thermal};
        bool loaded = false;
        for (int set = 0; set < 8; ++set) {
            const int k = tables.load_table.at(number, set);
            // Entries are 1-based pressure card numbers, and 0 or below means no pressure in this
            // load set. The star in the listing marks an element that names a card, whether or not
            // that card was defined.
            if (k <= 0) continue;
            loaded = true;
            const PressureLoad& p = tables.pressures[static_cast<std::size_t>(k - 1)];
            if (p.defined)
                loads.pressure[set] = FacePressure{.type = p.type, .face = p.face, .value = p.value, .free_z = p.free_surface_z};
        }
        const SolidMatrices s = solid_element(element, material, loads);
        totals.volume += s.volume;
        totals.weight += s.weight;
        totals.mass += s.mass;

        work.clear();
        // clear() leaves the row count alone, so each element sets its own before the stress rows
        // are filled.
        work.set_stress_rows(s.rows);
        for (int j = 0; j < brick_freedoms; ++j) {
            // The element's stiffness is an upper triangle packed by columns: row 1 of column 2,
            // both 0-based, is at 1 + 2 * 3 / 2 = 4.
            for (int i = 0; i <= j; ++i) work.stiffness(i, j) = s.stiffness[i + j * (j + 1) / 2];
            for (int set = 0; set < 8; ++set) work.load(j, set) = s.loads[set][j];
            work.mass(j) = s.masses[j];
            for (int r = 0; r < s.rows; ++r) work.recovery(r, j) = s.recovery[r + s.rows * j];
        }
        for (int set = 0; set < 8; ++set)
            for (int r = 0; r < s.rows; ++r) work.load_set_term(r, set) = s.load_set_terms[r + s.rows * set];
        work.tail(0) = element.face;
        locate_element(work, node_data, nodes, 3);
        const int band = finish_element(group, work, nodes, 3, last.material);

        ReportLine line;
        line << field_i(number, 6);
        for (int n : nodes) line << field_i(n, 6);
        line << field_i(last.material, 5) << field_a(loaded ? "*" : " ", 4) << field_f(last.tref, 9, 2)
             << field_i(band, 6);
        listing.list_line(line, 0, style_black);
    };

    generate_elements({.element_count = card.elements, .nodes_per_element = brick_nodes, .node_count = node_count,
                       .card_error = solid_element_card},
                      read_card, active, [&](int number) { group.report_inactive(number); });
    list_group_totals(listing, totals);
}

void run_solid_module(Job& job) { run_element_module(job, solid_module); }

}  // namespace klt
