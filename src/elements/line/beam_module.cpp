// BEAM element groups: space-frame members with shear deformation, releases, loads and sections.
#include "elements/line/beam_module.hpp"

#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

namespace {

// Two end nodes with six freedoms each, in the same order as the rows and columns of BeamMatrices,
// so values move into the work area index for index.
constexpr int beam_freedoms = 12;
// The twelve own freedoms plus two for each of the six end translations: 12 + 6 * 2 = 24.
constexpr int beam_capacity = 24;  // two master rotations per translation at most
constexpr int beam_stress_rows = 12;
constexpr int largest_release_code = 999999;
constexpr double least_section_value = 1.0e-10;  // stands for a J, I2 or I3 given as 0

// The group's tables, each indexed by its card number less one.
struct BeamTables {
    std::vector<BeamMaterial> materials;  // G in place of nu, E alpha in place of alpha
    std::vector<BeamEndForces> fixed_end_sets;
    std::vector<BeamSection> sections;  // final values, zero J, I2, I3 made 1e-10
    std::vector<BeamElementLoad> element_loads;
};

// Real values of the group tables: the fixed-end heading fixes an 11-column pitch, and three
// decimals keep a blank before a negative value.
std::string real_field(double value) { return field_e(value, 11, 3, 'E', true); }

void list_group_heading(Listing& listing, int group, std::span<const std::int32_t, 14> header) {
    ReportLine title;
    title << "........  ELEMENTI BEAM TRI-DIMENSIONALI - GRUPPO" << field_i(group, 5);
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 1);
    // The accented letter is the single byte \xe0, so that label has the same length as the others
    // and the equals signs line up.
    constexpr std::array<std::string_view, 5> counts{
        "Numero di Elementi                    =", "Numero di Differenti Set di Propriet\xe0 =",
        "Numero Set Reazioni Incastro Perfetto =", "Numero di Materiali                   =",
        "Numero di Carichi di Elemento         ="};
    // Header words 2 to 6 are NE, NPROP, NFEF, NMAT, NLOAD.
    for (int k = 0; k < 5; ++k) {
        ReportLine line;
        line << counts[k] << field_i(header[k + 1], 5);
        listing.list_line(line, 0, style_dark_blue);
    }
    skip_lines(listing, 4);
}

// Each table reader takes exactly as many cards as the table has rows, so a number given twice
// leaves another row unset and ends here too. With three rows and cards 1, 2, 2, row 3 is still
// false and the error is raised.
void require_all_given(const std::vector<bool>& given, int error) {
    for (bool row_given : given)
        if (!row_given) report_solver_error(error);
}

// Cards may come in any order, since each row is stored by the number on its card. The listing
// shows the final row from beam_section_row, not the card's values, so computed shapes and
// replaced zeros are visible to the user.
std::vector<BeamSection> read_sections(CardReader& cards, Listing& listing, int nprop) {
    listing.page_check(7);
    std::string first = "Sez. Tipo Area Trasv" + field_right(" Area Tagl.", 11) + field_right(" Area Tagl.", 11);
    std::string second = std::string(9, ' ');
    for (std::string_view label : {"Torsion", "Inerzia", "Inerzia"}) first += field_right(label, 11);
    for (std::string_view label : {"A(1)", "A(2)", "A(3)", "J(1)", "I(2)", "I(3)"}) second += field_right(label, 11);
    list_table_heading(listing, "PROPRIETA' GEOMETRICHE DELLE SEZIONI", first, second);

    std::vector<BeamSection> sections(static_cast<std::size_t>(nprop));
    std::vector<bool> given(sections.size());
    for (int k = 0; k < nprop; ++k) {
        std::int32_t s = 0, type = 0;
        BeamSection v;
        cards.next().read(s, type, v.area, v.shear_area_2, v.shear_area_3, v.torsion, v.inertia_2, v.inertia_3);
        // The number must be checked before it serves as an index below. Type 0 takes the card's
        // properties as they are; 1 to 6 and 11 to 16 go on to the shape calculation, and 7 to 10
        // are refused.
        if (s < 1 || s > nprop || type < 0 || type > 16 || (type >= 7 && type <= 10))
            report_solver_error(beam_section_card);
        // Passed by reference: beam_section_row may replace the type by the one the shape
        // calculation returns, and it is that value the listing prints.
        int shape = type;
        const BeamSection row = beam_section_row(v, shape);
        ReportLine line;
        line << field_i(s, 4) << field_i(shape, 5);
        for (double value : {row.area, row.shear_area_2, row.shear_area_3, row.torsion, row.inertia_2, row.inertia_3})
            line << real_field(value);
        listing.list_line(line, 0, style_black);
        sections[s - 1] = row;
        given[s - 1] = true;
    }
    require_all_given(given, beam_section_card);
    skip_lines(listing, 4);
    return sections;
}

// Three cards, global X, Y, Z: the weight multipliers of the element load sets A to D.
std::array<std::array<double, 4>, 3> read_gravity(CardReader& cards, Listing& listing) {
    // The first index is the global direction and the second the load set, which is how
    // beam_element_matrices reads gravity[c][s]. The multipliers hold for the whole group and
    // scale each element's own weight before it is turned into local axes.
    listing.page_check(7);
    std::string letters = std::string(5, ' ');
    for (std::string_view letter : {"A", "B", "C", "D"}) letters += field_right(letter, 11);
    list_table_heading(listing, "MOLTIPLICATORI DI CARICO DI GRAVITA'", letters, "");
    std::array<std::array<double, 4>, 3> gravity{};
    constexpr std::array<std::string_view, 3> names{"Dir-X", "Dir-Y", "Dir-Z"};
    for (int d = 0; d < 3; ++d) {
        cards.next().read(std::span<double>(gravity[d]));
        ReportLine line;
        line << names[d];
        for (double value : gravity[d]) line << field_f(value, 11, 4);
        listing.list_line(line, 0, style_black);
    }
    return gravity;
}

void list_end_values(ReportLine& line, std::span<const double> values) {
    for (double value : values) line << real_field(value);
}

// Each set takes two cards: the set number with the six end-I forces, then the six end-J forces
// without a number. The pair must stay together, as nothing on the second card ties it to its set.
// With nfef 0 no card is read and no heading is listed.
std::vector<BeamEndForces> read_fixed_end_sets(CardReader& cards, Listing& listing, int nfef) {
    std::vector<BeamEndForces> sets(static_cast<std::size_t>(nfef));
    if (nfef == 0) return sets;
    listing.page_check(0);
    std::string heading = "Tipo Nodo";
    for (std::string_view label : {"Forza 1", "Forza 2", "Forza 3"}) heading += field_right(label, 11);
    heading += "  Momento 1  Momento 2  Momento 3";
    list_table_heading(listing, "REAZIONI INCASTRO PERFETTO IN COORDINATE LOCALI", heading, "");

    std::vector<bool> given(sets.size());
    for (int k = 0; k < nfef; ++k) {
        std::int32_t n = 0;
        BeamEndForces f{};
        cards.next().read(n, std::span<double>(f).first(6));
        // Raised before the second card of the pair is read, and before n is used as an index.
        if (n < 1 || n > nfef) report_solver_error(beam_fixed_end_card);
        cards.next().read(std::span<double>(f).last(6));
        listing.page_check(3);
        ReportLine end_i;
        end_i << field_i(n, 4) << field_x(4) << "I";
        list_end_values(end_i, std::span<const double>(f).first(6));
        listing.list_line(end_i, 0, style_black);
        ReportLine end_j;
        end_j << field_x(8) << "J";
        list_end_values(end_j, std::span<const double>(f).last(6));
        listing.list_line(end_j, 0, style_black);
        skip_lines(listing, 1);
        sets[n - 1] = f;
        given[n - 1] = true;
    }
    require_all_given(given, beam_fixed_end_card);
    return sets;
}

// Each load takes two cards, the distributed loads and temperature change first, then the point
// loads. Only the first card carries the load number. With nload 0 the function returns without
// reading or listing anything.
std::vector<BeamElementLoad> read_element_loads(CardReader& cards, Listing& listing, int nload) {
    std::vector<BeamElementLoad> loads(static_cast<std::size_t>(nload));
    if (nload == 0) return loads;
    listing.page_check(0);
    std::string first = "Tipo", second = std::string(4, ' ');
    for (std::string_view label : {"a/l", "q2i", "q2j", "m1i", "m1j", "Dt"}) first += field_right(label, 11);
    for (std::string_view label : {"b/l", "P1", "P2", "M1", "M3"}) second += field_right(label, 11);
    list_table_heading(listing, "CARICHI DI ELEMENTO IN COORDINATE LOCALI", first, second);

    std::vector<bool> given(loads.size());
    for (int k = 0; k < nload; ++k) {
        std::int32_t n = 0;
        double q2i = 0, m1i = 0;
        BeamElementLoad q;
        cards.next().read(n, q.a, q2i, q.q2j, m1i, q.m1j, q.dt);
        cards.next().read(q.b, q.p1, q.p2, q.m1, q.m3);
        // Both positions are fractions of the member length, so they must lie in 0 to 1. The value
        // a = 0 is not an empty load: it selects the linear variation in element_load_forces.
        if (q.a < 0 || q.a > 1 || q.b < 0 || q.b > 1 || n < 1 || n > nload) report_solver_error(beam_load_card);
        listing.page_check(3);
        ReportLine first_row;
        first_row << field_i(n, 4) << field_f(q.a, 11, 7);
        list_end_values(first_row, std::array{q2i, q.q2j, m1i, q.m1j, q.dt});
        listing.list_line(first_row, 0, style_black);
        ReportLine second_row;
        second_row << field_x(4) << field_f(q.b, 11, 7);
        list_end_values(second_row, std::array{q.p1, q.p2, q.m1, q.m3});
        listing.list_line(second_row, 0, style_black);
        skip_lines(listing, 1);
        // Done after the rows are listed, so the report shows the end-I values of the card.
        // element_load_forces expects the end-J value over the whole length plus the excess at end
        // I. With q2i = 5, q2j = 2, a = 0 and length 2, dq is 3 and the end shears are -(3 * 0.7 +
        // 2) = -4.1 and -(3 * 0.3 + 2) = -2.9, together the load of 7.
        q.dq = q2i - q.q2j;
        q.dm = m1i - q.m1j;
        loads[n - 1] = q;
        given[n - 1] = true;
    }
    require_all_given(given, beam_load_card);
    return loads;
}

void list_element_heading(Listing& listing) {
    listing.page_check(0);
    std::string second = field_right("No", 6);
    for (std::string_view label : {"I", "J", "K", "No", "No", "A", "B", "C", "D"}) second += field_right(label, 5);
    second += field_right("I", 10) + field_right("J", 8);
    list_table_heading(listing, "DATI ELEMENTI BEAM 3/D",
                       "  Beam      Nodi      Mat. Sez.    Carichi Elem.        Cod.Estrem.   Banda", second);
}

// A node_i of 0 or less marks an inactive card; beam_group then checks nothing but its number and
// keeps none of its other values.
struct ElementCard {
    std::int32_t number = 0, node_i = 0, node_j = 0, orientation = 0, material = 0, section = 0;
    std::array<std::int32_t, 4> load_refs{};
    std::int32_t release_i = 0, release_j = 0, increment = 0;
};

// The checks of an active card, all error 30; material, section and increment 0 become 1.
void check_active_card(ElementCard& c, const BeamTables& tables, int node_count) {
    // The bounds themselves are allowed values.
    const auto outside = [](long value, long low, long high) { return value < low || value > high; };
    const int nprop = static_cast<int>(tables.sections.size());
    const int nmat = static_cast<int>(tables.materials.size());
    const int nfef = static_cast<int>(tables.fixed_end_sets.size());
    const int nload = static_cast<int>(tables.element_loads.size());
    // Section and material may be 0 here because the defaults below turn that into row 1, which
    // exists since check_beam_card makes both table sizes at least 1. Orientation 0 names neither
    // a node nor an axis. node_i needs no lower bound, as the caller comes here only when it is
    // positive.
    bool bad = outside(c.section, 0, nprop) || outside(c.material, 0, nmat) ||
               outside(c.orientation, -6, node_count) || c.orientation == 0 || outside(c.node_j, 1, node_count) ||
               c.node_i > node_count || outside(c.release_i, 0, largest_release_code) ||
               outside(c.release_j, 0, largest_release_code);
    // Negative references count into the element loads and positive ones into the fixed-end sets;
    // 0 means no load. With nload 2 and nfef 3 the range is -2 to 3.
    for (std::int32_t r : c.load_refs) bad = bad || outside(r, -nload, nfef);
    // A release set that leaves a mechanism has no condensed stiffness.
    if (!bad) bad = !beam_releases_stable(beam_released_freedoms(c.release_i, c.release_j));
    if (bad) report_solver_error(beam_element_card);
    // The defaults are written back into the card, so the listing and the elements generated from
    // it use the same values.
    if (c.material == 0) c.material = 1;
    if (c.section == 0) c.section = 1;
    if (c.increment == 0) c.increment = 1;
}


// The element's matrices into the work area, in the layout of its two records.
void fill_work_area(ElementWorkArea& work, const BeamMatrices& m) {
    // Must come first: it takes ND back to the twelve own freedoms after rigid offsets may have
    // enlarged the previous element, and it leaves zeros in load sets E to H, which are not filled
    // here.
    work.clear();
    for (int j = 0; j < beam_freedoms; ++j) {
        // Both sides pack the upper triangle by columns, so i must not exceed j. Entry (1, 2) sits
        // at 2 * 3 / 2 + 1 = 4 in each.
        for (int i = 0; i <= j; ++i) work.stiffness(i, j) = m.stiffness[packed_upper_index(i, j)];
        for (int set = 0; set < 4; ++set) work.load(j, set) = m.loads[set][j];
        work.mass(j) = m.masses[j];
        for (int row = 0; row < beam_stress_rows; ++row) work.recovery(row, j) = m.recovery(row, j);
    }
    // These are the local fixed-end forces after condensation, to go with the recovery matrix,
    // which gives the local end forces due to displacements. A released freedom has a zero term in
    // each set. The loads above are the same forces turned to global axes with the sign reversed.
    for (int set = 0; set < 4; ++set)
        for (int row = 0; row < beam_stress_rows; ++row) work.load_set_term(row, set) = m.fixed_end[set][row];
}

}  // namespace

// The shear modulus is E / (2 (1 + nu)): E = 210000 and nu = 0.3 give 105000 / 1.3, about 80769.
// Weight and density keep their sign, because beam_element_matrices reads a value of 0 or less as
// minus the amount per unit length.
BeamMaterial beam_material_row(double e, double poisson, double weight, double alpha, double density) {
    return BeamMaterial{
        .e = e, .g = e * 0.5 / (poisson + 1), .weight = weight, .e_alpha = e * alpha, .density = density};
}

// With shape_type 0 the card's values pass straight on; a positive type has them computed from the
// card by beam_section_properties, and shape_type is then overwritten. The zero replacement and
// the checks below apply to both kinds.
BeamSection beam_section_row(const BeamSection& card_values, int& shape_type) {
    BeamSection s = card_values;
    if (shape_type > 0) {
        const ShapedSection shaped = beam_section_properties(card_values, shape_type);
        s = shaped.values;
        shape_type = shaped.shape_type;
    }
    // A zero J, I2 or I3 would put a zero on the diagonal of the local stiffness, and
    // condense_freedom divides by that entry when the freedom is released. The shear areas are
    // left alone, since 0 there means no shear deformation.
    for (double* v : {&s.torsion, &s.inertia_2, &s.inertia_3})
        if (*v == 0) *v = least_section_value;
    if (s.area <= 0 || s.shear_area_2 < 0 || s.shear_area_3 < 0 || s.torsion < 0 || s.inertia_2 < 0 ||
        s.inertia_3 < 0)
        report_solver_error(beam_section_card);
    return s;
}

// The caller supplies the upper heading of the Poisson column. The table lists the card's own
// values, whereas the returned rows hold G and E times alpha, so the two are not meant to match.
std::vector<BeamMaterial> read_beam_materials(CardReader& cards, Listing& listing, int nmat,
                                              std::string_view poisson_heading) {
    std::string first = field_right("Mat.", 4), second = " No.";
    for (auto [a, b] : {std::pair<std::string_view, std::string_view>{"Modulo", "di Young"}, {poisson_heading, "Poisson"}, {"Peso", "Specifico"},
                        {"Coef.Dil.", "Termica"}, {"Densit\xe0", "di Massa"}}) {
        first += field_right(a, 11);
        second += field_right(b, 11);
    }
    list_table_heading(listing, "PROPRIETA' DEI MATERIALI", first, second);

    std::vector<BeamMaterial> materials(static_cast<std::size_t>(nmat));
    std::vector<bool> given(materials.size());
    for (int k = 0; k < nmat; ++k) {
        std::int32_t m = 0;
        double e = 0, poisson = 0, weight = 0, alpha = 0, density = 0;
        cards.next().read(m, e, poisson, weight, alpha, density);
        // Besides guarding the index, this keeps E positive and the divisor 1 + nu in
        // beam_material_row at 1 or more.
        if (poisson < 0 || m < 1 || e <= 0 || m > nmat) report_solver_error(beam_material_card);
        ReportLine line;
        line << field_i(m, 4) << real_field(e) << field_f(poisson, 11, 4) << real_field(weight) << real_field(alpha)
             << real_field(density);
        listing.list_line(line, 0, style_black);
        materials[m - 1] = beam_material_row(e, poisson, weight, alpha, density);
        given[m - 1] = true;
    }
    // A row no card gave has nothing to build a member from.
    require_all_given(given, beam_material_card);
    skip_lines(listing, 4);
    return materials;
}

// The defaults are written into the header itself, and the worker takes its table sizes from
// there. NPROP and NMAT become at least 1, so an element card that leaves its section or material
// at 0 finds a row. NFEF and NLOAD may stay 0, which leaves those tables empty.
void check_beam_card(std::span<std::int32_t, 14> header, const GroupCardExtras&, int) {
    // Words: type, NE, NPROP, NFEF, NMAT, NLOAD.
    if (header[0] != beam_module.element_type || header[1] < 1)
        report_solver_error(beam_group_card);
    for (int word = 2; word < 6; ++word)
        if (header[word] < 0) report_solver_error(beam_group_card);
    if (header[2] == 0) header[2] = 1;
    if (header[4] == 0) header[4] = 1;
}

// The reads follow the order of the cards in the group: materials, sections, gravity, fixed-end
// sets, element loads, then element cards. The card reader moves forward with each call, so
// changing the order would feed cards to the wrong table. The tables are complete before
// generate_elements starts calling the two lambdas that read cards and form elements.
void beam_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    CardReader& cards = job.cards;
    const auto header = group.header();
    const int ne = header[1], nprop = header[2], nfef = header[3], nmat = header[4], nload = header[5];
    const int node_count = group.nodes.node_count;

    // The group array of the design: one size check for all four tables.
    group.checked_size(5 * std::int64_t{nmat} + 12 * std::int64_t{nfef} + 6 * std::int64_t{nprop} +
                           11 * std::int64_t{nload},
                       sizeof(double));

    list_group_heading(listing, group.number, header);
    BeamTables tables;
    tables.materials = read_beam_materials(cards, listing, nmat, "Coeff. di");
    tables.sections = read_sections(cards, listing, nprop);
    const auto gravity = read_gravity(cards, listing);
    tables.fixed_end_sets = read_fixed_end_sets(cards, listing, nfef);
    tables.element_loads = read_element_loads(cards, listing, nload);
    list_element_heading(listing);

    // One area serves the whole group; fill_work_area resets it for each element. The last
    // argument is 0 because the beam's stress record has no tail values.
    ElementWorkArea work(beam_freedoms, beam_capacity, beam_stress_rows, 0);
    GroupTotals totals;
    ElementCard last;  // the last active card taken: the values of generated elements
    ElementCard read;  // the card just read, taken when the frame reaches its own element

    // Gives the frame only the number, end nodes and increment. The rest waits in `read`, because
    // the frame may first have to generate elements that still need the previous card's values in
    // `last`.
    const auto read_card = [&] {
        ElementCard c;
        cards.next().read(c.number, c.node_i, c.node_j, c.orientation, c.material, c.section,
                          std::span<std::int32_t>(c.load_refs), c.release_i, c.release_j, c.increment);
        // Applies to inactive cards as well, since their number tells how far the inactive range
        // reaches.
        if (c.number < 1 || c.number > ne) report_solver_error(beam_element_card);
        if (c.node_i > 0) {
            check_active_card(c, tables, node_count);
            // Copied after the check, so the defaults for material, section and increment are
            // included. An inactive card leaves `read` as it was.
            read = c;
        }
        return GenerationCard{c.number, {c.node_i, c.node_j}, c.increment};
    };

    // Every element is formed afresh: alike elements cost little, and a test for likeness that
    // misses a mirrored direction would hand over a wrong stiffness.
    const auto active = [&](int number, std::span<const int> element_nodes, bool from_card) {
        // With active cards for elements 1 and 5, elements 2 to 4 arrive with from_card false and
        // use card 1's material, section, loads and releases. Element 5 arrives with true, and
        // only then does its card replace `last`.
        if (from_card) last = read;
        const int node_i = element_nodes[0];
        const int node_j = element_nodes[1];
        const NodeData& nodes = group.nodes;
        // Only a positive code is a node number; a negative one names a global axis and would
        // index outside the node arrays. Generated elements share the node K of their card, as it
        // is not advanced with the end nodes.
        const BeamPoint orientation_node = last.orientation > 0 ? nodes.position(last.orientation) : BeamPoint{};
        BeamElementData data{.frame = beam_frame(nodes.position(node_i), nodes.position(node_j), last.orientation,
                                                 orientation_node),
                             .release_i = last.release_i,
                             .release_j = last.release_j,
                             .load_refs = last.load_refs,
                             .gravity = gravity};
        const BeamMatrices m = beam_element_matrices(tables.materials[last.material - 1],
                                                     tables.sections[last.section - 1], data,
                                                     tables.fixed_end_sets, tables.element_loads);
        // Inactive elements never come through here, so they add nothing to the totals.
        totals.volume += m.volume;
        totals.weight += m.weight;
        totals.mass += m.mass;

        // The order matters: filling resets the area, locating adds the equation numbers, and
        // finishing applies the rigid offsets and writes the records from what the first two left.
        // The band is known only after that, so the element's line is listed last.
        fill_work_area(work, m);
        const std::array<int, 2> end_nodes{node_i, node_j};
        locate_element(work, nodes, end_nodes, 6);
        const int band = finish_element(group, work, end_nodes, 6, last.material);

        ReportLine line;
        line << field_i(number, 6) << field_i(node_i, 5) << field_i(node_j, 5) << field_i(last.orientation, 5)
             << field_i(last.material, 5) << field_i(last.section, 5);
        for (std::int32_t r : last.load_refs) line << field_i(r, 5);
        line << field_i(last.release_i, 10) << field_i(last.release_j, 8) << field_i(band, 6);
        listing.list_line(line, 0, style_black);
    };

    // Calls back once per element, in the lambda above or with the number of an inactive one,
    // until element ne is handled.
    generate_elements({.element_count = ne, .nodes_per_element = 2, .node_count = node_count,
                       .card_error = beam_element_card},
                      read_card, active, [&](int number) { group.report_inactive(number); });
    list_group_totals(listing, totals);
}

// Only the group's content is handled in this module; files, status block, node data and the loop
// over groups belong to the shared driver, which works from the table row beam_module.
void run_beam_module(Job& job) { run_element_module(job, beam_module); }

}  // namespace klt
