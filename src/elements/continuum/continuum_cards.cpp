// The card blocks every PLANE, SHELL and SOLID group shares: materials, pressures, multipliers, load table.
#include "elements/continuum/continuum_cards.hpp"

#include "elements/continuum/plane_element.hpp"
#include "elements/continuum/shell_errors.hpp"
#include "elements/element_frame.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace klt {

namespace {

// Stored row columns, shared by the three layouts up to G(NS).
enum Column : int { temperature = 0, e_n, e_s, e_t, nu_ns, nu_nt, nu_st, g_ns };

// PLANE and SOLID share this first printed line because their stored columns 0 to 6 agree. It has
// to be defined above plane_cards and solid_cards: namespace-scope objects of one source file are
// initialised in the order they are defined, and both specs copy this vector.
const std::vector<RowColumn> plane_row_line_1{{"Temperatura", 0}, {"E(N)", 1},   {"E(S)", 2},  {"E(T)", 3},
                                              {"NU(NS)", 4},      {"NU(NT)", 5}, {"NU(ST)", 6}};

// Callers go straight on to index vectors with the values tested here, so they count on
// report_solver_error not returning.
void require(bool ok, int code) {
    if (!ok) report_solver_error(code);
}

// Each table of a group is held in memory at once; a size beyond a 4-byte count is no group.
std::size_t checked_count(std::int64_t count, std::int64_t bytes, int code) {
    // Dividing the limit by the entry size avoids multiplying the count, so the test itself cannot
    // overflow. With 32 bytes per load table row, the largest accepted element count is 2147483647
    // / 32 = 67108863.
    require(count >= 0 && count <= std::numeric_limits<std::int32_t>::max() / bytes, code);
    return static_cast<std::size_t>(count);
}

// A null listing means no report is wanted. This helper and the three after it drop the call then,
// so the readers follow one path with or without a listing.
void skip(Listing* listing, int lines) {
    if (listing) listing->list_line("", lines, style_black);
}

void list(Listing* listing, const ReportLine& line, int style) {
    if (listing) listing->list_line(line, 0, style);
}

void list_text(Listing* listing, std::string_view text, int style) {
    if (listing) listing->list_line(text, 0, style);
}

void page_check(Listing* listing, int lines) {
    if (listing) listing->page_check(lines);
}

// A block title after four blank lines, with room for `lines` lines.
void block_title(Listing* listing, std::string_view title, int lines) {
    skip(listing, 4);
    page_check(listing, lines);
    list_text(listing, title, style_blue);
    skip(listing, 1);
}

constexpr int row_field = 11;  // one stored constant under its heading

// The temperature row's cards with the module's checks and the defaults for its zeros.
std::vector<double> read_temperature_row(CardReader& cards, const ContinuumCardSpec& layout) {
    // Columns 0 to 7 mean the same in the three layouts, but the rest do not: PLANE and SHELL keep
    // A(N), A(S), A(T) in 8 to 10, while SOLID keeps G(NT), G(ST) in 8 and 9 and its A values in
    // 10 to 12.
    std::vector<double> r(static_cast<std::size_t>(layout.row_columns), 0.0);
    switch (layout.temperature_cards) {
    case TemperatureCards::plane:
        cards.next().read(r[0], r[e_n], r[e_s], r[e_t], r[nu_ns], r[nu_nt], r[nu_st]);
        cards.next().read(r[g_ns], r[8], r[9], r[10]);
        // Only E(N) must be strictly positive, since it is the fallback for the other moduli and
        // has none of its own. A zero in the other tested constants passes and means "not given";
        // the steps below fill it in.
        require(r[e_n] > 0 && r[e_s] >= 0 && r[e_t] >= 0 && r[nu_ns] >= 0 && r[nu_nt] >= 0 && r[nu_st] >= 0 &&
                    r[g_ns] >= 0,
                layout.temperature_error);
        break;
    case TemperatureCards::solid:
        cards.next().read(r[0], r[e_n], r[e_s], r[e_t], r[nu_ns], r[nu_nt], r[nu_st]);
        cards.next().read(r[g_ns], r[8], r[9], r[10], r[11], r[12]);
        require(r[e_n] > 0 && r[e_s] >= 0 && r[e_t] >= 0 && r[g_ns] >= 0 && r[8] >= 0 && r[9] >= 0,
                layout.temperature_error);
        break;
    case TemperatureCards::shell:
        // The card has no E(T), NU(NT), NU(ST) or A(T). Their columns stay 0 from the
        // initialisation, so the common defaults below derive them.
        cards.next().read(r[0], r[e_n], r[e_s], r[nu_ns], r[g_ns], r[8], r[9]);
        require(r[e_n] > 0 && r[e_s] >= 0 && r[nu_ns] >= 0 && r[g_ns] >= 0, layout.temperature_error);
        break;
    }
    const bool solid = layout.temperature_cards == TemperatureCards::solid;
    // The column of A(N); A(S) and A(T) follow it directly in each layout.
    const int a_n = solid ? 10 : 8;
    const auto zero_to = [](double& v, double fallback) {
        if (v == 0) v = fallback;
    };
    // E(S) has to be settled before E(T), because SHELL averages the two. With E(N) = 200 and E(S)
    // = 100 a SHELL row gets E(T) = 150; with E(S) = 0 it becomes 200 first and E(T) is 200 too,
    // not 100.
    zero_to(r[e_s], r[e_n]);
    zero_to(r[e_t], layout.temperature_cards == TemperatureCards::shell ? (r[e_n] + r[e_s]) / 2 : r[e_n]);
    zero_to(r[nu_nt], r[nu_ns]);
    zero_to(r[nu_st], r[nu_ns]);
    zero_to(r[a_n + 1], r[a_n]);
    zero_to(r[a_n + 2], r[a_n]);
    // The shear modulus an orthotropic pair implies: E / (2 + 2 nu) when isotropic.
    const auto shear = [](double e1, double e2, double nu) { return e1 / (e1 / e2 + 2 * nu + 1); };
    zero_to(r[g_ns], shear(r[e_n], r[e_s], r[nu_ns]));
    // Only SOLID stores these two shear moduli. In the other layouts columns 8 and 9 hold A(N) and
    // A(S), and a zero there would be overwritten with a modulus.
    if (solid) {
        zero_to(r[8], shear(r[e_n], r[e_t], r[nu_nt]));
        zero_to(r[9], shear(r[e_s], r[e_t], r[nu_st]));
    }
    return r;
}

// The material's title, its card and the headings of its temperature rows. SHELL keeps room for
// the headings and a first row together, as its rows are listed one by one as they are read.
void list_material_head(Listing* listing, const ContinuumCardSpec& layout, int number, const ContinuumMaterial& m) {
    if (!listing) return;
    skip(listing, 4);
    listing->page_check(5);
    ReportLine title;
    title << layout.material_title << field_i(number, 5);
    list(listing, title, style_blue);
    skip(listing, 1);
    ReportLine heading;
    heading << layout.material_heading << layout.material_nodes_heading;
    list(listing, heading, style_dark_blue);
    ReportLine row;
    // The row count shown is the one in force: a card with 0 rows is listed as 1, since
    // read_materials raises it before calling here.
    row << field_i(m.rows, 12) << field_e(m.weight, 12, 4, 'E', true) << field_e(m.density, 12, 4, 'E', true)
        << field_e(m.beta, 12, 4, 'E', true);
    if (layout.material_axis_nodes)
        for (int node : m.axis_nodes) row << field_i(node, 9);
    list(listing, row, style_black);
    skip(listing, 1);
    if (layout.rows_listed_as_read) listing->page_check(4);
    for (const auto& columns : layout.row_lines) {
        // SHELL prints its row on a single line and leaves the second entry empty; without this
        // test a blank heading line would be listed.
        if (columns.empty()) continue;
        ReportLine h;
        for (const RowColumn& c : columns) h << field_right(c.heading, row_field);
        list(listing, h, style_dark_blue);
    }
    // When rows are listed as they are read, list_material_row puts the blank line before each row
    // instead.
    if (!layout.rows_listed_as_read) skip(listing, 1);
}

// Takes a row as stored, after the defaults, so the listing shows derived values where the card
// had zeros. Columns that row_lines does not name are not printed, such as SHELL's E(T) in column
// 3 and A(T) in column 10.
void list_material_row(Listing* listing, const ContinuumCardSpec& layout, std::span<const double> values) {
    if (!listing) return;
    if (layout.rows_listed_as_read) skip(listing, 1);
    for (const auto& columns : layout.row_lines) {
        if (columns.empty()) continue;
        ReportLine line;
        for (const RowColumn& c : columns) line << field_e(values[c.column], row_field, 3, 'E', true);
        list(listing, line, style_black);
    }
}

// Reads exactly sizes.materials material cards, each followed by its temperature rows. The cards
// may come in any order, as each is stored by its number. A repeated number replaces the earlier
// material and leaves some other number undefined, which material() then reports as null.
void read_materials(CardReader& cards, const ContinuumCardSpec& layout, const ContinuumGroupSizes& sizes,
                    int node_count, std::vector<ContinuumMaterial>& materials, Listing* listing) {
    for (int k = 0; k < sizes.materials; ++k) {
        std::int32_t number = 0, rows = 0;
        ContinuumMaterial m;
        Card card = cards.next();
        card.read(number, rows, m.weight, m.density, m.beta);
        if (layout.material_axis_nodes) card.read(m.axis_nodes[0], m.axis_nodes[1], m.axis_nodes[2]);
        // The number is checked before anything is stored, because it becomes the index into
        // materials at the end of the loop. Zero rows is accepted here and turned into one below.
        require(number >= 1 && number <= sizes.materials && rows >= 0 && rows <= sizes.max_rows && m.weight >= 0 &&
                    m.density >= 0,
                layout.material_error);
        if (layout.material_axis_nodes) {
            // The first node says how the axes are given: by the angle, globally, or by three nodes.
            if (m.axis_nodes[0] < 0) {
                // This is the only one of the three cases that keeps beta from the card. The nodes
                // are normalised so that the listing shows -1, 0, 0 whatever else was carded.
                m.axes_code = -1;
                m.axis_nodes = {-1, 0, 0};
            } else if (m.axis_nodes[0] == 0) {
                // axes_code stays at its initial 0, and the angle is cleared because global axes
                // do not use one.
                m.beta = 0;
            } else {
                for (int node : m.axis_nodes) require(node >= 1 && node <= node_count, layout.material_error);
                // The first node number serves as the code, which is positive here and so distinct
                // from the other two cases.
                m.axes_code = m.axis_nodes[0];
                m.beta = 0;
            }
        }
        // A count of 0 still means one row card follows. This must come before the reserve, the
        // listing and the loop, which all use m.rows.
        m.rows = std::max(rows, 1);
        m.defined = true;
        // Rows lie end to end in one vector, so row i starts at i * row_columns. Three SOLID rows
        // take 3 * 13 = 39 values.
        m.table.reserve(static_cast<std::size_t>(m.rows) * layout.row_columns);
        if (layout.rows_listed_as_read) list_material_head(listing, layout, number, m);
        for (int i = 0; i < m.rows; ++i) {
            const std::vector<double> row = read_temperature_row(cards, layout);
            m.table.insert(m.table.end(), row.begin(), row.end());
            if (layout.rows_listed_as_read) list_material_row(listing, layout, row);
        }
        // PLANE and SOLID list a material only once all its rows have been accepted, so a bad row
        // leaves nothing of that material in the listing.
        if (!layout.rows_listed_as_read) {
            list_material_head(listing, layout, number, m);
            for (int i = 0; i < m.rows; ++i) list_material_row(listing, layout, m.row(i, layout.row_columns));
        }
        // The move comes last because the listing above works on spans into m.table.
        materials[number - 1] = std::move(m);
    }
}

void list_pressure(Listing* listing, const ContinuumCardSpec& layout, const PressureLoad& p) {
    ReportLine row;
    row << field_i(p.number, 7) << field_i(p.type, 7);
    // PLANE's card has no face, so the column shows the fixed text I-J; SHELL has no such column
    // at all.
    if (layout.pressure_face_column) row << (layout.pressure_face ? field_i(p.face, 7) : field_right("I-J", 7));
    row << field_e(p.value, 12, 4, 'E', true) << field_e(p.free_surface_z, 15, 4, 'E', true);
    list(listing, row, style_black);
}

void read_pressures(CardReader& cards, const ContinuumCardSpec& layout, const ContinuumGroupSizes& sizes,
                    std::vector<PressureLoad>& pressures, Listing* listing) {
    // Without pressures the block has no cards, so none may be taken: the next card already
    // belongs to the multipliers.
    if (sizes.pressures <= 0) return;
    block_title(listing, "CARICHI DI PRESSIONE", 6);
    list_text(listing, layout.pressure_heading, style_dark_blue);
    skip(listing, 1);
    for (int k = 0; k < sizes.pressures; ++k) {
        PressureLoad p;
        Card card = cards.next();
        card.read(p.number, p.type);
        // SOLID's face code stands between the type and the value, so the card has to be read in
        // these three steps.
        if (layout.pressure_face) card.read(p.face);
        card.read(p.value, p.free_surface_z);
        // A label may be any positive number because it is only searched for. Without labels the
        // number is itself the place in the list and must lie within it.
        const bool numbered = layout.pressure_labels ? p.number >= 1 : p.number >= 1 && p.number <= sizes.pressures;
        require(numbered && (p.type == 1 || p.type == 2) && (!layout.pressure_face || (p.face >= 1 && p.face <= 6)),
                layout.pressure_error);
        p.defined = true;
        std::size_t position = static_cast<std::size_t>(p.number - 1);
        // Labels 7, 3, 7 take places 0, 1 and 0 again, leaving the third place undefined. The
        // search cannot run off the end: each card fills at most one new place and there are as
        // many places as cards.
        if (layout.pressure_labels) {
            // A label seen before takes its place again; a new one the next free place.
            const auto same = std::find_if(pressures.begin(), pressures.end(),
                                           [&](const PressureLoad& q) { return !q.defined || q.number == p.number; });
            position = static_cast<std::size_t>(same - pressures.begin());
        }
        // A repeated number or label replaces the whole earlier load.
        pressures[position] = p;
        list_pressure(listing, layout, p);
    }
}

GlobalLoadMultipliers read_multipliers(CardReader& cards, const ContinuumCardSpec& layout, Listing* listing) {
    GlobalLoadMultipliers m;
    // Five cards of eight values, one value per load set, in this fixed order. They are read
    // before the listing is tested, since they must be consumed even when no report is wanted. The
    // pressure multiplier has no card and keeps its initial 1.
    for (auto* kind : {&m.acceleration[0], &m.acceleration[1], &m.acceleration[2], &m.temperature, &m.angular_velocity})
        cards.next().read(std::span<double>(*kind));
    if (!listing) return m;
    block_title(listing, "MOLTIPLICATORI DI CARICO GLOBALE", 12);
    ReportLine heading;
    heading << "Car." << field_right("Dir-X", 12) << field_right("Dir-Y", 12) << field_right("Dir-Z", 12)
            << field_right(layout.multiplier_temperature, 12) << field_right(layout.multiplier_angular, 12);
    list(listing, heading, style_dark_blue);
    skip(listing, 1);
    for (int set = 0; set < 8; ++set) {
        ReportLine row;
        row << "  " << std::string(1, static_cast<char>('A' + set)) << " ";
        for (double v : {m.acceleration[0][set], m.acceleration[1][set], m.acceleration[2][set], m.temperature[set],
                         m.angular_velocity[set]})
            row << field_f(v, 12, 4);
        list(listing, row, style_black);
    }
    return m;
}

// Prints the entries as stored, that is, positions in the pressure list. For SHELL these can
// differ from the carded labels: label 7 given on the first pressure card appears as 1.
void list_load_table(Listing* listing, const ContinuumCardSpec& layout, const ElementLoadTable& table) {
    if (!listing) return;
    listing->page_check(0);
    list_text(listing, layout.load_table_title, style_blue);
    skip(listing, 1);
    ReportLine heading;
    heading << " Elem.";
    for (char set = 'A'; set <= 'H'; ++set) heading << field_right(std::string(1, set), 6);
    list(listing, heading, style_dark_blue);
    skip(listing, 1);
    for (int e = 1; e <= table.elements(); ++e) {
        // Elements without pressure in all eight sets are left out to keep the table short.
        if (!table.any(e)) continue;
        ReportLine row;
        row << field_i(e, 6);
        for (int set = 0; set < 8; ++set) row << field_i(table.at(e, set), 6);
        list(listing, row, style_black);
    }
}

// Cards of set, pressure, first, last, step up to the card whose set is 0.
void read_load_table(CardReader& cards, const ContinuumCardSpec& layout, const ContinuumGroupSizes& sizes,
                     const std::vector<PressureLoad>& pressures, ElementLoadTable& table, Listing* listing) {
    // With no pressures there is not even a closing card to read. The table keeps the zeros it was
    // created with, meaning no pressure.
    if (sizes.pressures <= 0) return;
    for (;;) {
        std::int32_t set = 0, pressure = 0, first = 0, last = 0, step = 0;
        cards.next().read(set, pressure, first, last, step);
        // The closing card is recognised before the checks, so its other fields may hold anything.
        if (set == 0) break;
        // last has no upper check because the loop below stops at the last element anyway.
        require(set >= 1 && set <= 8 && pressure >= 0 && first >= 1 && first <= sizes.elements && last >= 0 &&
                    step >= 0,
                layout.load_table_error);
        // PLANE and SOLID card the position itself. There 0 is allowed and clears what an earlier
        // card set.
        int position = pressure;
        // Labels name defined pressures only: 0 is no label.
        require(!layout.pressure_labels || pressure != 0, layout.load_table_error);
        if (layout.pressure_labels) {
            const auto found = std::find_if(pressures.begin(), pressures.end(),
                                            [&](const PressureLoad& p) { return p.defined && p.number == pressure; });
            // Turns a label into its 1-based position, the form the table and set_pressure use. If
            // label 3 is stored second, the entry becomes 2.
            position = found == pressures.end() ? 0 : static_cast<int>(found - pressures.begin()) + 1;
            require(position > 0, layout.load_table_error);
        } else {
            require(pressure <= sizes.pressures, layout.load_table_error);
        }
        // A pressure no card defined would act with no values.
        require(position == 0 || pressures[static_cast<std::size_t>(position - 1)].defined, layout.load_table_error);
        // A zero last means the first element alone, and a zero step means every element. First 2,
        // last 9, step 3 loads elements 2, 5 and 8. The step must be settled before the loop,
        // which would not advance with 0.
        if (last == 0) last = first;
        if (step == 0) step = 1;
        // The counter has 64 bits so that adding a large step cannot overflow. Later cards
        // overwrite earlier ones for the same element and set.
        for (std::int64_t e = first; e <= last && e <= sizes.elements; e += step)
            table.at(static_cast<int>(e), set - 1) = position;
    }
    list_load_table(listing, layout, table);
}

// The material line's heading, alike in the three modules (\x63 is a plain 'c').
constexpr std::string_view material_heading = "No. di Temp.  Peso Spe\x63.     Densit\xe0   Ang. Beta";

}  // namespace

// Members not named here keep the header's defaults: PLANE reads no axis nodes and no face, and
// its pressures are numbered by position.
const ContinuumCardSpec plane_cards{
    .material_error = plane_material_card,
    .temperature_error = plane_material_error,
    .pressure_error = plane_pressure_card,
    .load_table_error = plane_load_table_card,
    .element_error = plane_element_card,
    .allocation_error = plane_allocation,
    .temperature_cards = TemperatureCards::plane,
    .row_columns = 11,
    .material_title = "MATERIALE NUMERO",
    .material_heading = material_heading,
    .row_lines = {plane_row_line_1, {{"G(NS)", 7}, {"A(N)", 8}, {"A(S)", 9}, {"A(T)", 10}}},
    .pressure_heading = "   Car.   Tipo   Fac.   Pressione  Z Pelo Libero",
    .pressure_face_column = true,
    .multiplier_temperature = " Temp",
    .multiplier_angular = "Vel.Ang",
    .load_table_title = "TABELLA DI CARICO ELEMENTI",
    .element_cards = ElementCards::plane,
    .generated_from_current_card = true,
};

// row_columns must cover the highest column that read_temperature_row writes for this layout: A(T)
// is column 12, hence 13.
const ContinuumCardSpec solid_cards{
    .material_error = 63,
    .temperature_error = 67,
    .pressure_error = 64,
    .load_table_error = 75,
    .element_error = 62,
    .allocation_error = 65,
    .temperature_cards = TemperatureCards::solid,
    .row_columns = 13,
    .material_axis_nodes = true,
    .pressure_face = true,
    .material_title = "PROPRIETA' DEL MATERIALE NUMERO",
    .material_heading = material_heading,
    .material_nodes_heading = "   Nodo 1   Nodo 2   Nodo 3",
    .row_lines = {plane_row_line_1,
                  {{"G(NS)", 7}, {"G(NT)", 8}, {"G(ST)", 9}, {"A(N)", 10}, {"A(S)", 11}, {"A(T)", 12}}},
    .pressure_heading = " Carico   Tipo   Fac.   Pressione  Z Pelo Libero",
    .pressure_face_column = true,
    .multiplier_temperature = "Temp",
    .multiplier_angular = "Vel.Ang",
    .load_table_title = "TABELLA DI CARICO SUGLI ELEMENTI",
    .element_cards = ElementCards::solid,
    .generated_from_current_card = false,
};

// Rows are stored with 11 columns although only seven are carded and printed, because the derived
// E(T), NU(NT), NU(ST) and A(T) are kept too.
const ContinuumCardSpec shell_cards{
    .material_error = shell_material_card,
    .temperature_error = shell_material_error,
    .pressure_error = shell_pressure_card,
    .load_table_error = shell_load_table_card,
    .element_error = shell_element_card,
    .allocation_error = shell_allocation,
    .temperature_cards = TemperatureCards::shell,
    .row_columns = 11,
    .pressure_labels = true,
    .rows_listed_as_read = true,
    .material_title = "MATERIALE NUMERO ",
    .material_heading = material_heading,
    .row_lines = {std::vector<RowColumn>{{"Temperatura", 0}, {"E(N)", 1}, {"E(S)", 2}, {"NU(NS)", 4}, {"G(NS)", 7},
                                         {"A(N)", 8}, {"A(S)", 9}},
                  {}},
    .pressure_heading = " Carico   Tipo   Pressione  Z Pelo Libero",
    .multiplier_temperature = "Temp.",
    .multiplier_angular = "Vel.Ang.",
    .load_table_title = "TABELLA DI CARICO SUGLI ELEMENTI",
    .element_cards = ElementCards::shell,
    .generated_from_current_card = false,
};

double PressureLoad::at_height(double z) const {
    if (type != static_cast<int>(PressureKind::hydrostatic)) return value;
    // For a hydrostatic load, value is the pressure per unit of depth. With value 10 and the free
    // surface at 5, height 2 gives 10 * 3 = 30, and any height from 5 upwards gives 0.
    return z <= free_surface_z ? value * (free_surface_z - z) : 0.0;
}

bool ElementLoadTable::any(int element) const {
    for (int set = 0; set < 8; ++set)
        if (at(element, set) != 0) return true;
    return false;
}

// Returns null both for a number out of range and for one that no material card gave, so callers
// need a single test. The pointer refers into materials and holds only while that vector is left
// unchanged.
const ContinuumMaterial* ContinuumGroupTables::material(int number) const {
    if (number < 1 || number > static_cast<int>(materials.size())) return nullptr;
    const ContinuumMaterial& m = materials[static_cast<std::size_t>(number - 1)];
    return m.defined ? &m : nullptr;
}

// element counts from 1 and set from 0, and neither is range-checked here. The result does not
// include the load set multiplier.
double ContinuumGroupTables::set_pressure(int element, int set, double z) const {
    const int k = load_table.at(element, set);
    return k == 0 ? 0.0 : pressures[static_cast<std::size_t>(k - 1)].at_height(z);
}

// The tables are sized first because the readers store by index. The calls then follow the order
// of the cards, and the load table has to come after the pressures, which it looks up.
ContinuumGroupTables read_group_tables(CardReader& cards, const ContinuumCardSpec& layout,
                                       const ContinuumGroupSizes& sizes, int node_count, Listing* listing) {
    ContinuumGroupTables t;
    const int code = layout.allocation_error;
    try {
        t.materials.resize(checked_count(sizes.materials, sizeof(ContinuumMaterial), code));
        t.pressures.resize(checked_count(sizes.pressures, sizeof(PressureLoad), code));
        // Only the size is tested here; read_materials allocates each material's rows as it goes.
        // The product is formed in 64 bits, so two large counts cannot wrap round to a small one.
        checked_count(std::int64_t{sizes.materials} * sizes.max_rows, layout.row_columns * sizeof(double), code);
        t.load_table = ElementLoadTable(static_cast<int>(checked_count(sizes.elements, 8 * sizeof(int), code)));
    } catch (const std::bad_alloc&) {
        report_solver_error(code);
    } catch (const std::length_error&) {
        report_solver_error(code);
    }
    read_materials(cards, layout, sizes, node_count, t.materials, listing);
    read_pressures(cards, layout, sizes, t.pressures, listing);
    t.multipliers = read_multipliers(cards, layout, listing);
    read_load_table(cards, layout, sizes, t.pressures, t.load_table, listing);
    return t;
}

// generate_elements drives the work: it calls read_card for the next card and hands back each
// element through the callback below. The two share read and last, which is how an element gets
// the values of the right card.
void read_continuum_elements(CardReader& cards, const ContinuumCardSpec& layout, const ContinuumGroupTables& tables,
                             int node_count, const ElementCardCheck& check, const ContinuumElementSink& active,
                             const std::function<void(int number)>& inactive) {
    const int nodes_per_element = layout.element_cards == ElementCards::solid ? 8 : 4;
    const int materials = static_cast<int>(tables.materials.size());
    ContinuumElementCard read;  // the card just read
    ContinuumElementCard last;  // the last active card taken
    const auto read_card = [&] {
        // A fresh card each time, so fields that the layout lacks keep their defaults rather than
        // values from the card before.
        ContinuumElementCard c;
        std::int32_t material = 0, increment = 0;
        Card card = cards.next();
        switch (layout.element_cards) {
        case ElementCards::plane:
            card.read(c.number, std::span<int>(c.nodes).first(4), material, c.reference_temperature, c.stress_points,
                      increment, c.thickness);
            break;
        case ElementCards::solid:
            card.read(c.number, std::span<int>(c.nodes), material, c.reference_temperature, increment);
            // Nodes 11 12 13 21 22 23 0 0 become 11 12 13 13 21 22 23 23: the third node of each
            // triangle is repeated to fill eight places. This precedes the node checks, which
            // would reject the zeros.
            if (c.nodes[6] == 0 && c.nodes[7] == 0)  // a wedge by six nodes
                c.nodes = {c.nodes[0], c.nodes[1], c.nodes[2], c.nodes[2], c.nodes[3], c.nodes[4], c.nodes[5], c.nodes[5]};
            break;
        case ElementCards::shell:
            card.read(c.number, std::span<int>(c.nodes).first(4), material, c.thickness, c.reference_temperature,
                      c.gradient, increment);
            break;
        }
        // A card whose first node is not positive is inactive: its material and other nodes go
        // unchecked, and read keeps the previous active card.
        if (c.nodes[0] > 0) {
            require(material >= 0 && material <= materials, layout.element_error);
            c.material = std::max(material, 1);
            // A material number within range is not enough, since a repeated material card can
            // leave a number undefined. This also covers the default material 1.
            require(tables.material(c.material) != nullptr, layout.element_error);
            for (int k = 0; k < nodes_per_element; ++k)
                require(c.nodes[k] >= 1 && c.nodes[k] <= node_count, layout.element_error);
            c.increment = increment == 0 ? 1 : increment;
            // The module's check runs before the copy so that values it settles reach read, and
            // through it the elements.
            if (check) check(c);
            read = c;
        }
        GenerationCard g{.number = c.number, .increment = c.increment};
        std::copy(c.nodes.begin(), c.nodes.end(), g.nodes.begin());
        return g;
    };
    // The element count comes from the load table, which is therefore sized for the group even
    // when there are no pressures.
    const ElementGeneration rule{.element_count = tables.load_table.elements(),
                                 .nodes_per_element = nodes_per_element,
                                 .node_count = node_count,
                                 .card_error = layout.element_error,
                                 .increment = layout.generated_from_current_card ? IncrementFrom::current_card
                                                                               : IncrementFrom::last_active_card};
    generate_elements(
        rule, read_card,
        [&](int number, std::span<const int> nodes, bool from_card) {
            // last changes only when the card's own element arrives. With SHELL cards 1 (material
            // 2) and 5 (material 3), elements 2 to 4 still see last from card 1 and take material
            // 2, though card 5 is already in read. PLANE takes read for them, hence material 3.
            if (from_card) last = read;
            const ContinuumElementCard& values = from_card || layout.generated_from_current_card ? read : last;
            // The element only refers to read or last, which later cards overwrite, so a sink that
            // needs the values after the call must copy them.
            active(ContinuumElement{number, nodes, values, from_card});
        },
        inactive);
}

// A wedge's repeated nodes must be removed beforehand, or they would count twice in the mean. The
// list needs at least one node, as its size is the divisor. Nodes 3 and 5 at 20 and 40 degrees
// give 30.
double element_temperature(std::span<const int> distinct_nodes, std::span<const double> node_temperatures) {
    if (node_temperatures.size() == 1) return node_temperatures[0];
    double sum = 0;
    for (int node : distinct_nodes) sum += node_temperatures[static_cast<std::size_t>(node - 1)];
    return sum / static_cast<double>(distinct_nodes.size());
}

}  // namespace klt
