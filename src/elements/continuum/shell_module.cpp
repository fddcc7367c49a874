// SHELL element groups: thin flat triangles and quadrilaterals with membrane, bending, in-plane
// rotation and foundation stiffness, pressures, body, centrifugal and thermal loads.
#include "elements/continuum/shell_module.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "elements/continuum/continuum_cards.hpp"
#include "elements/continuum/shell_element.hpp"
#include "elements/continuum/shell_recovery.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

namespace klt {
namespace {

// Turns one SHELL group into element stiffness, loads, mass and stress recovery. shell_group reads
// the group tables, then hands read_continuum_elements two main callbacks that meet in `current`:
// one stores the values of the card just read, the other, `active`, builds an element from them.
// For an element, the order is material law, stiffness, mass and recovery, loads, springs, then
// the copy into the shared work area for locate_element and finish_element. That work area is
// reused, so it is cleared before each element, while the totals keep adding up until they are
// listed at the end.
constexpr int stress_rows = 6;
// Four corners with six freedoms give 24, and their twelve translations with two master rotations
// each give another 24.
constexpr int capacity = 48;  // 24 corner freedoms and two master rotations per translation
constexpr int corner_blocks = 4;

struct ShellGroupCard {
    int elements = 0, materials = 1, max_rows = 1, pressures = 0;
    bool rotation_springs = false;
    double foundation = 0.0;
    bool interior_groups = true;  // switch 0 keeps a quadrilateral's interior freedoms
};

void list(Listing& listing, const ReportLine& line, int style) { listing.list_line(line, 0, style); }

void list_group_head(Listing& listing, int group, const ShellGroupCard& g) {
    ReportLine title;
    title << "........  ELEMENTI SHELL A PICCOLO SPESSORE - GRUPPO" << field_i(group, 5);
    list(listing, title, style_blue);
    skip_lines(listing, 1);
    const auto count = [&](std::string_view text, int value) {
        ReportLine line;
        line << text << field_i(value, 6);
        list(listing, line, style_dark_blue);
    };
    count("Numero di Elementi               =", g.elements);
    count("Numero di Materiali              =", g.materials);
    count("Massimo Numero di Temperature    =", g.max_rows);
    ReportLine rotation;
    rotation << "Rigidezza di Rotazione nel Piano =" << field_right(g.rotation_springs ? "Attivata" : "Disattivata", 12);
    list(listing, rotation, style_dark_blue);
    count("Numero di Carichi di Pressione   =", g.pressures);
    ReportLine foundation;
    foundation << "Rigidezza di Fondazione          =" << field_e(g.foundation, 12, 4, 'E', true);
    list(listing, foundation, style_dark_blue);
}

void list_element_head(Listing& listing) {
    listing.page_check(0);
    listing.list_line("DATI ELEMENTI SHELL A PICCOLO SPESSORE", 0, style_blue);
    skip_lines(listing, 2);
    listing.list_line(" Elem.     I     J     K     L   Mat  Press.   Spess.   T.Rif. Gra.Ter. Banda", 0,
                      style_dark_blue);
    skip_lines(listing, 1);
}

// The values an element takes: from its card, or for a generated one the nodes and material of
// the last active card and the temperatures and thickness of the card that ends its run.
struct ShellElementValues {
    // `active` takes the material from the element itself, so of the values kept in `current` only
    // the thickness, the temperature and the gradient are used there.
    int material = 1;
    double thickness = 0, reference_temperature = 0, gradient = 0;
};

}  // namespace

// Negated comparisons such as !(x >= 0) also turn away a NaN, which x < 0 would let through. Zero
// counts of materials and temperature rows pass the test and are then raised to 1 in the caller's
// own header words.
void check_shell_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int) {
    // A negative pressure count reads no pressure cards and would leave the load table without them.
    if (header[0] != shell_module.element_type || !(extras.real >= 0) || header[2] < 0 || header[1] < 1 ||
        header[3] < 0 || header[5] < 0)
        report_solver_error(shell_group_card);
    if (header[2] == 0) header[2] = 1;
    if (header[3] == 0) header[3] = 1;
}

void shell_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    const auto header = group.header();
    const ShellGroupCard g{.elements = header[1],
                           .materials = header[2],
                           .max_rows = header[3],
                           .pressures = header[5],
                           .rotation_springs = header[4] != 0,
                           .foundation = group.extras.real,
                           .interior_groups = group.extras.integer == 0};
    list_group_head(listing, group.number, g);

    // The squaring that follows must stay after this read, which lists the velocities, and before
    // the element loop, which uses them as squares.
    ContinuumGroupTables tables = read_group_tables(
        job.cards, shell_cards,
        {.elements = g.elements, .materials = g.materials, .max_rows = g.max_rows, .pressures = g.pressures},
        group.nodes.node_count, &listing);
    // The angular velocity is listed as carded and acts squared.
    for (double& w : tables.multipliers.angular_velocity) w *= w;
    const GlobalLoadMultipliers& m = tables.multipliers;

    list_element_head(listing);
    // The 2 is the number of tail words per element: thickness and corner count, set near the end
    // of `active`.
    ElementWorkArea work(24, capacity, stress_rows, 2, corner_blocks);
    GroupTotals totals;
    ShellElementValues current;  // the card just read

    const auto active = [&](const ContinuumElement& el) {
        // Reads `current`, so the card callback must have run before this one.
        const ShellElementValues v{.material = el.values.material,
                                   .thickness = current.thickness,
                                   .reference_temperature = current.reference_temperature,
                                   .gradient = current.gradient};
        const ContinuumMaterial& mat = *tables.material(v.material);
        const std::array<int, 4> nodes{el.nodes[0], el.nodes[1], el.nodes[2], el.nodes[3]};
        // A triangle repeats its third node as the fourth: 5, 8, 9, 9 has three corners.
        // corner_nodes then stops at the third, so the repeated node does not count twice in the
        // centroid, the temperature or the assembly.
        const int corners = nodes[2] == nodes[3] ? 3 : 4;
        const std::span<const int> corner_nodes(nodes.data(), static_cast<std::size_t>(corners));

        ShellElementData data;
        data.corners = corners;
        Vec3 centroid{};
        std::array<double, 4> delta_t{};
        for (int c = 0; c < corners; ++c) {
            data.points[c] = group.nodes.position(nodes[c]);
            for (int j = 0; j < 3; ++j) centroid[j] += data.points[c][j] / corners;
            // Node numbers start at 1, the temperature array at 0.
            delta_t[c] = group.nodes.t[nodes[c] - 1] - v.reference_temperature;
        }
        const double element_t = element_temperature(corner_nodes, group.nodes.t);
        data.membrane_thickness.fill(v.thickness);
        data.bending_thickness.fill(v.thickness);

        std::array<double, 8> pressure{};
        // Only drives the asterisk in the listing row; one nonzero set out of the eight is enough.
        bool loaded = false;
        for (int s = 0; s < 8; ++s) {
            pressure[s] = tables.set_pressure(el.number, s, centroid[2]);
            loaded = loaded || pressure[s] != 0.0;
        }

        data.material = shell_material_law(mat.table, element_t, mat.beta);
        // The factor is per unit volume and is multiplied by the element volume when the springs
        // go in. An e_t of 2e6 gives 2.
        const double spring_factor = g.rotation_springs ? 1e-6 * data.material.constants.e_t : 0.0;
        ShellElement element(data, g.interior_groups ? 4 : 0);
        // Must come before the recovery, which reads the condensation factors this leaves in
        // element.k.
        element.form_stiffness();
        const int nd = element.kept_freedoms();
        // Factor 1.0 keeps the shares as plain volumes, so the same numbers serve the weight
        // loads, the centrifugal loads, the mass and the totals, each with its own multiplier.
        const ShellMassAndRecovery rec = shell_mass_and_recovery(element, 1.0);

        work.clear();
        work.freedoms = nd;
        for (int s = 0; s < 8; ++s) {
            for (int k = 0; k < corners; ++k)
                for (int d = 0; d < 3; ++d) {
                    // Translations only: the rotations 6 k + 3 to 6 k + 5 get no pressure or body
                    // load here.
                    const int i = 6 * k + d;
                    double f = rec.normal_area[k][d] * pressure[s] + rec.volume[i] * mat.weight * m.acceleration[d][s];
                    // The spin is about the global z axis, so only x and y are loaded, and the
                    // radius is that of the centroid for all corners. With density 2, share 0.5, a
                    // carded velocity of 3 (held as 9) and centroid x 4, the force is 2 * 0.5 * 9
                    // * 4 = 36.
                    if (d < 2) f += mat.density * rec.volume[i] * m.angular_velocity[s] * centroid[d];
                    work.load(i, s) = f;
                }
            const double mt = m.temperature[s];
            // The stress terms of a skipped set stay as work.clear() left them.
            if (mt == 0.0) continue;  // no thermal loads and no initial stresses in this set
            std::array<double, 4> dt{}, gradient{};
            for (int k = 0; k < corners; ++k) {
                dt[k] = mt * delta_t[k];
                gradient[k] = -v.gradient * mt;
            }
            const auto thermal = element.thermal_loads(dt, gradient);
            for (int i = 0; i < nd; ++i) work.load(i, s) += thermal[i];
            // The two element calls take the gradient with opposite signs: a carded 5 with
            // multiplier 2 goes to thermal_loads as -10 and to stress_pass as +10.
            for (double& x : gradient) x = -x;
            const ShellNodeOutputs out = element.stress_pass(dt, gradient);
            for (int r = 0; r < stress_rows; ++r) {
                double sum = 0.0;
                for (int k = 0; k < corners; ++k) sum += out[k][r];
                // Corner mean, with membrane stresses turned into forces per unit width as in the
                // recovery rows below; the two must use the same scale. Stresses 10, 12, 14, 16 at
                // thickness 0.5 give 13 * 0.5 = 6.5.
                work.load_set_term(r, s) = (r < 3 ? v.thickness : 1.0) * sum / corners;
            }
        }

        double volume = 0.0;
        // The three translations of a corner hold the same share, so one of them is summed.
        for (int k = 0; k < corners; ++k) volume += rec.volume[6 * k];
        totals.volume += volume;
        totals.weight += volume * mat.weight;
        totals.mass += volume * mat.density;

        // Volume over thickness is the area, so each corner gets the foundation modulus times its
        // equal part: volume 0.2, thickness 0.1 and four corners give 0.5 times the modulus. The
        // springs are added after the recovery and thermal terms, which therefore do not contain
        // them, and before the stiffness is copied below.
        if (g.rotation_springs || g.foundation > 0.0)
            element.add_normal_springs(g.foundation * volume / v.thickness / corners, spring_factor * volume);

        for (int j = 0; j < nd; ++j) {
            // Only the upper triangle is handed over, diagonal included.
            for (int i = 0; i <= j; ++i) work.stiffness(i, j) = element.k(i, j);
            // Rotations have a zero volume share and so no mass.
            work.mass(j) = rec.volume[j] * mat.density;
            for (int r = 0; r < stress_rows; ++r) {
                const double scale = r < 3 ? v.thickness : 1.0;  // membrane stresses to forces per unit width
                work.recovery(r, j) = scale * rec.centre[r + stress_rows * j];
                for (int c = 0; c < corner_blocks; ++c)
                    work.corner(c, r, j) = scale * rec.corner[c + corner_blocks * (r + stress_rows * j)];
            }
        }
        work.tail(0) = v.thickness;
        work.tail(1) = corners;

        locate_element(work, group.nodes, corner_nodes, 6);
        const int band = finish_element(group, work, corner_nodes, 6, v.material);

        ReportLine row;
        row << field_i(el.number, 6);
        for (int node : nodes) row << field_i(node, 6);
        row << field_i(v.material, 6) << field_right(loaded ? "*" : "", 6) << field_x(2)
            << field_e(v.thickness, 9, 2, 'E', true) << field_f(v.reference_temperature, 9, 2)
            << field_f(v.gradient, 9, 3) << field_i(band, 6);
        listing.list_line(row, 0, style_black);
    };

    read_continuum_elements(
        job.cards, shell_cards, tables, group.nodes.node_count,
        [&](ContinuumElementCard& c) {
            // `active` divides by the thickness, so zero, negative and NaN values have to stop
            // here.
            if (!(c.thickness > 0)) report_solver_error(shell_element_card);
            current = {.material = c.material,
                       .thickness = c.thickness,
                       .reference_temperature = c.reference_temperature,
                       .gradient = c.gradient};
        },
        active, [&](int number) { group.report_inactive(number); });

    list_group_totals(listing, totals);
}

void run_shell_module(Job& job) { run_element_module(job, shell_module); }

}  // namespace klt
