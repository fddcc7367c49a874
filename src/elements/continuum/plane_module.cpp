// PLANE groups: membranes in space and plane stress, plane strain and axisymmetric quadrilaterals.
#include "elements/continuum/plane_module.hpp"

#include "elements/continuum/continuum_cards.hpp"
#include "elements/continuum/material_table.hpp"
#include "elements/continuum/plane_element.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "numeric/rigid_offsets.hpp"

#include <cassert>
#include <string>

namespace klt {

namespace {

constexpr int membrane_type = 3;
// That is 12 * 3 = 36 places, the worst case for a membrane with all its translations tied.
constexpr int plane_capacity = 36;  // 12 freedoms and two master rotations per tied translation
constexpr double two_pi = 6.2831853071796;

void require(bool ok, int code) {
    if (!ok) report_solver_error(code);
}

void list_counts(Listing& listing, const ContinuumGroupSizes& sizes, bool normal_spring) {
    const auto count_line = [&](std::string_view text, const std::string& value) {
        ReportLine line;
        line << text << value;
        listing.list_line(line, 0, style_dark_blue);
    };
    count_line("Numero di Elementi             =", field_i(sizes.elements, 6));
    count_line("Numero di Materiali            =", field_i(sizes.materials, 6));
    count_line("Massimo Numero di Temperature  =", field_i(sizes.max_rows, 6));
    count_line("Rigidezza Normale              =", field_right(normal_spring ? "Y" : "N", 6));
    count_line("Numero di Carichi di Pressione =", field_i(sizes.pressures, 6));
}

void list_group_heading(Listing& listing, int group, int type, PlaneAnalysis analysis, PlaneFormulation formulation) {
    ReportLine title;
    title << "........  ELEMENTI PLANE - GRUPPO" << field_i(group, 5);
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 1);
    constexpr std::string_view kinds[] = {"ANALISI ASSIALSIMMETRICA", "ANALISI PLANE STRAIN", "ANALISI PLANE STRESS"};
    // A membrane has its own title, because by now its analysis has been set to plane stress and
    // would give the same text as type 4.
    listing.list_line(type == membrane_type ? "ANALISI PLANE STRESS MEMBRANALE" : kinds[static_cast<int>(analysis)], 0,
                      style_dark_blue);
    ReportLine kind;
    // Each name takes four characters, so formulation 2 starts at 8 and gives " QM5". The range 0
    // to 2 is enforced by check_plane_card.
    kind << "Tipo Elementi" << std::string_view("  Q4  Q6 QM5").substr(4 * static_cast<std::size_t>(formulation), 4);
    listing.list_line(kind, 0, style_dark_blue);
    skip_lines(listing, 1);
}

void list_element_heading(Listing& listing) {
    listing.page_check(0);
    listing.list_line("DATI ELEMENTI PLANE", 0, style_blue);
    skip_lines(listing, 2);
    listing.list_line(" Elem.     I     J     K     L  Mat  Temp.Rif.   Press.   NS     Spess. Banda", 0,
                      style_dark_blue);
    skip_lines(listing, 1);
}

// The order of the columns in a material row is fixed here; the row temperature has already been
// taken off by interpolate_material.
PlaneConstants plane_constants(const MaterialConstants& k) {
    return {.e_n = k[0], .e_s = k[1], .e_t = k[2], .nu_ns = k[3], .nu_nt = k[4], .nu_st = k[5], .g_ns = k[6],
            .a_n = k[7], .a_s = k[8], .a_t = k[9]};
}

// The values an element card settles beyond the shared checks.
struct PlaneCardValues {
    double thickness = 1;
    StressPoints points;
};

}  // namespace

// The result holds the mask, the number of stress rows and the code to print. A final 0 asks for
// the centre and the digits before it are sides 1 to 4: code 130 gives mask 11010 and 16 rows. The
// rows run up to the highest side, so those of side 2 are there but stay zero.
StressPoints decode_stress_points(int code, bool triangle) {
    for (;;) {
        if (code < 0) return {0, 1, -1};
        if (code == 0) return {10000, 4, 0};
        const bool centre = code % 10 == 0;
        const int rest = centre ? code / 10 : code;
        // No valid code has more than four side digits: a fifth would be dropped unseen.
        require(rest <= 9999, plane_element_card);
        StressPoints p{centre ? 10000 : 0, 0, centre ? 10 * rest : rest};
        int last = 0;
        for (int place = 1000; place >= 1; place /= 10) {
            const int digit = rest / place % 10;
            // Digits must rise, which also refuses repeated sides and a zero between or after side
            // digits: 103 fails because 0 is not above 1.
            require(digit <= 4 && (last == 0 || digit > last), plane_element_card);
            if (digit == 0) continue;
            int weight = 1;
            // Side 1 has weight 1000 and side 4 weight 1, so the mask reads from left to right as
            // centre, then sides 1 to 4.
            for (int k = digit; k < 4; ++k) weight *= 10;
            p.mask += weight;
            last = digit;
        }
        // As the digits rise, the last one is the highest side.
        const int units = rest % 10;
        if (triangle && units == 4) {  // side K-L does not exist
            // The shortened code is decoded afresh, so mask, rows and printed code agree: 240
            // becomes 20. If side 4 was the only one, the code becomes 0 and the centre is taken
            // instead.
            code = centre ? rest / 10 * 10 : rest / 10;
            continue;
        }
        p.rows = 4 + 4 * units;
        return p;
    }
}

void check_plane_card(std::span<std::int32_t, 14> h, const GroupCardExtras&, int) {
    const int type = h[0], elements = h[1], materials = h[2], rows = h[3], analysis = h[4], formulation = h[5],
              pressures = h[6];
    // For a membrane the analysis field is free, as plane_group reads it as the spring flag. The
    // ranges matter later, where analysis and formulation are used as indices into texts.
    require((type == membrane_type || type == 4) && formulation >= 0 && formulation <= 2 && pressures >= 0 &&
                materials >= 0 && elements >= 1 && rows >= 0 && (type == membrane_type || (analysis >= 0 && analysis <= 2)),
            plane_group_card);
    // Zero materials or temperature rows mean one; the defaults are written back into the card for
    // the code that reads the header afterwards.
    if (materials == 0) h[2] = 1;
    if (rows == 0) h[3] = 1;
}

void plane_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    const NodeData& nodes = group.nodes;
    auto& header = job.status.group_header;
    const int type = header[0];
    // A membrane's KANAL only asks for the normal spring; membranes are always plane stress. The
    // group header record already went out with KANAL as read.
    const bool normal_spring = type == membrane_type && header[4] != 0;
    // The flag above has to be read before this line overwrites the field it comes from.
    if (type == membrane_type) header[4] = static_cast<int>(PlaneAnalysis::plane_stress);
    const auto analysis = static_cast<PlaneAnalysis>(header[4]);
    const auto formulation = static_cast<PlaneFormulation>(header[5]);
    const ContinuumGroupSizes sizes{.elements = header[1], .materials = header[2], .max_rows = header[3],
                                    .pressures = header[6]};

    list_group_heading(listing, group.number, type, analysis, formulation);
    list_counts(listing, sizes, normal_spring);
    // The tables are read from the same card stream as the elements, so this has to come before
    // read_continuum_elements.
    const ContinuumGroupTables tables = read_group_tables(job.cards, plane_cards, sizes, nodes.node_count, &listing);
    list_element_heading(listing);

    // Type 4 has Y and Z at four nodes, starting from node freedom 2; a membrane has X, Y and Z,
    // starting from 1.
    const int own = type == membrane_type ? 12 : 8;
    const int first_freedom = type == membrane_type ? 1 : 2;
    const bool ignore_x = type != membrane_type || nodes.single_x;
    // One work area serves the whole group, so each element has to clear it before filling it.
    ElementWorkArea work(own, plane_capacity, plane_max_stress_rows, 1);
    GroupTotals totals;
    PlaneCardValues card;  // of the card just read; generated elements take it too

    // In plane stress the thickness is a real dimension and must be given. Otherwise it is a
    // volume factor between 0 and 1, where 0 stands for 1. The settled values go to `card`, which
    // `active` reads, so this has to run first for each card.
    const auto check = [&](ContinuumElementCard& c) {
        if (analysis == PlaneAnalysis::plane_stress) {
            require(c.thickness > 0, plane_element_card);
        } else {
            require(c.thickness >= 0 && c.thickness <= 1, plane_element_card);
            if (c.thickness == 0) c.thickness = 1;
        }
        card.thickness = c.thickness;
        card.points = decode_stress_points(c.stress_points, c.nodes[2] == c.nodes[3]);
    };

    const auto active = [&](const ContinuumElement& e) {
        const ContinuumElementCard& c = e.values;
        const std::array<int, 4> n{e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]};
        const bool triangle = n[2] == n[3];
        const ContinuumMaterial& material = *tables.material(c.material);

        PlaneElementInput in{.triangle = triangle, .analysis = analysis, .formulation = formulation,
                             .thickness = card.thickness, .reference_temperature = c.reference_temperature,
                             .stress_rows = card.points.rows, .weight = material.weight, .density = material.density,
                             .normal_spring = normal_spring};
        for (int i = 0; i < 4; ++i) {
            in.nodes[i] = nodes.position(n[i]);
            in.temperatures[i] = nodes.t[static_cast<std::size_t>(n[i] - 1)];
        }
        // A triangle passes only three nodes, so the repeated K does not count twice.
        const double te = element_temperature(std::span<const int>(n).first(triangle ? 3 : 4), nodes.t);
        // The pressure is taken at the mid-height of side I-J, the side it acts on, and is
        // constant along it.
        const double z = (in.nodes[0][2] + in.nodes[1][2]) / 2;
        bool loaded = false;
        for (int set = 0; set < 8; ++set) {
            in.pressures[set] = tables.set_pressure(e.number, set, z);
            loaded = loaded || in.pressures[set] != 0;
        }
        const MaterialConstants k = interpolate_material(material.table, 10, te, plane_material_error);
        const PlaneMaterial law = plane_material_matrix(plane_constants(k), material.beta, analysis);
        // The material comes first, so an element with both a bad material and a doubled node
        // stops with error 37 rather than 39.
        check_plane_nodes(n);
        const FormedPlaneElement f = type == membrane_type ? form_membrane_element(in, law, tables.multipliers)
                                                           : form_plane_element(in, law, tables.multipliers);
        totals.volume += f.volume;
        totals.weight += f.weight;
        totals.mass += f.mass;

        // Rows of the points the mask leaves out stay zero.
        const int rows = card.points.rows;
        work.clear();
        work.set_stress_rows(rows);
        for (int j = 0; j < own; ++j) {
            // Only the upper triangle is handed over. The step between columns is 12 for type 4 as
            // well, although it has 8 freedoms.
            for (int i = 0; i <= j; ++i) work.stiffness(i, j) = f.stiffness[i + 12 * j];
            for (int set = 0; set < 8; ++set) work.load(j, set) = f.loads[j + 12 * set];
            work.mass(j) = f.masses[j];
        }
        for (int r = 0; r < rows; ++r) {
            const int point = r / 4;
            int digit = 10000;
            // Each point moves one digit to the right. With mask 11010, row 4 tests 1000 and is
            // copied, while row 8 tests 100, finds 0 and is skipped. A mask of 0 skips the single
            // row of an element without stress points.
            for (int k = 0; k < point; ++k) digit /= 10;
            if (card.points.mask / digit % 10 == 0) continue;
            for (int j = 0; j < own; ++j) work.recovery(r, j) = f.recovery[r + 20 * j];
            for (int set = 0; set < 8; ++set) work.load_set_term(r, set) = f.load_set_terms[r + 20 * set];
        }
        work.tail(0) = card.points.mask;

        // Freedoms direction by direction: position p is node p mod 4, node freedom first + p div 4.
        for (int p = 0; p < own; ++p) {
            const int node = n[p % 4];
            const int freedom = first_freedom + p / 4;
            work.location[p] = nodes.equation(node, freedom);
            work.dof_codes[p] = dof_code(node, freedom);
        }
        ElementArrays arrays = work.arrays();
        arrays.linked = &group.job.linked_masses;
        expand_plane_constraints(arrays, n, first_freedom, ignore_x, nodes.view());
        // The constraint step may change the number of freedoms, so the count must be taken back
        // before the records are written.
        work.freedoms = arrays.freedoms;
        // Input refuses ties to freedoms that are tied themselves.
        for (int p = 0; p < work.freedoms; ++p) assert(work.location[p] >= 0);
        const int band = write_element_records(group, work, c.material);

        ReportLine line;
        line << field_i(e.number, 6);
        for (int node : n) line << field_i(node, 6);
        line << field_i(c.material, 5) << field_f(c.reference_temperature, 11, 2) << field_right(loaded ? "*" : "", 9)
             << field_i(card.points.reported, 5) << field_f(card.thickness, 11, 5) << field_i(band, 6);
        listing.list_line(line, 0, style_black);
    };

    read_continuum_elements(job.cards, plane_cards, tables, nodes.node_count, check, active,
                            [&](int number) { group.report_inactive(number); });

    // Only the listed totals are turned into full-ring values; the element matrices, loads and
    // masses already written stay per radian. Membranes do not get here because their analysis is
    // plane stress.
    if (analysis == PlaneAnalysis::axisymmetric) {  // element integrals are per radian
        totals.volume *= two_pi;
        totals.weight *= two_pi;
        totals.mass *= two_pi;
    }
    list_group_totals(listing, totals);
}

void run_plane_module(Job& job) { run_element_module(job, plane_module); }

}  // namespace klt
