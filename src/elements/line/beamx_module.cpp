// BEAMX element groups: cards, tables, element sequence, records and report.
#include "elements/line/beamx_module.hpp"

#include "common/beam_records.hpp"
#include "elements/line/beam_module.hpp"
#include "elements/line/beamx_element.hpp"
#include "elements/line/beamx_section.hpp"
#include "elements/line/beamx_stations.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

namespace {

// Six freedoms for each of the two nodes, the same 6 that locate_element and finish_element
// receive.
constexpr int beamx_freedoms = 12;
// The element's own 12 freedoms plus two masters for each of its six translations: 12 + 2 * 6 =
// 24.
constexpr int beamx_capacity = 24;  // two master rotations per translation at most
constexpr int beamx_stress_rows = 12;
constexpr int largest_release_code = 999999;
// Accepted shape types run from 0 to 20 and from 101 to 120; read_geometric_sets refuses the gap
// between them too.
constexpr int largest_shape_type = 120;
constexpr int mode_station_limit = 8;  // equal stations of interface modes 1 and 3

// Under these modes no station set cards are read: NSTAT is the number of equal stations for
// elements whose PROP is 0, and PROP is itself a count. Otherwise NSTAT counts the station sets
// and a positive PROP names one of them.
bool station_interface_mode(int interface_mode) { return interface_mode == 1 || interface_mode == 3; }

// Real values of the group tables, as the BEAM tables print them.
std::string real_field(double value) { return field_e(value, 11, 3, 'E', true); }

// An element whose EST is 0 uses a default-built set, so these zeros are what beamx_properties
// then receives. Keep the initial values.
struct ExtendedSet {
    double chi_2 = 0, chi_3 = 0, beta_2 = 0, beta_3 = 0;
    std::array<double, 4> eccentricity{};  // Q2(I), Q3(I), Q2(J), Q3(J)
};

using StationFractions = std::array<double, max_beam_stations>;

// The group's tables, each indexed by its card number less one (the load table by element).
struct BeamxTables {
    std::vector<BeamMaterial> materials;
    std::vector<BeamxSection> sections;
    std::vector<ExtendedSet> extended;
    std::vector<BeamxRigidEndSet> rigid_ends;
    std::array<BeamxVector, beamx_load_sets> gravity{};  // per set A..H: X, Y, Z
    // In card order, not indexed by set number: several entries may share one set, and each
    // carries its number in `set`.
    std::vector<BeamxLoadEntry> entries;
    // Has NE rows even when NLOAD is 0, because the element routine looks up row number - 1
    // without testing the size.
    std::vector<std::array<int, beamx_load_sets>> load_table;
    // Empty when NSTAT is 0 or under interface modes 1 and 3; set_station_data indexes it only for
    // a positive PROP outside those modes.
    std::vector<StationFractions> station_sets;
};

// Taken from the group header after check_beamx_card's limits: at least one element, section and
// material, a default shear factor not below 0, and `conv` from -2 to 2. `nstat` changes meaning
// with the interface mode.
struct GroupCounts {
    int ne, ngeom, nload, nmat, nrig, next, nstat;
    double shear;
    int conv;
};

void list_group_heading(Listing& listing, int group, const GroupCounts& c, bool station_sets) {
    ReportLine title;
    title << "........  ELEMENTI BEAM TRI-DIMENSIONALI - GRUPPO" << field_i(group, 5);
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 1);
    const auto count_line = [&](std::string_view label, const std::string& value) {
        ReportLine line;
        line << label << value;
        listing.list_line(line, 0, style_dark_blue);
    };
    count_line("Numero di Elementi Beam                =", field_i(c.ne, 6));
    // The listing text is single-byte, with \xe0 for the accented a. A hex escape swallows every
    // hex digit after it, so the blank that follows is what ends it here.
    count_line("Numero di Set Propriet\xe0 Geometriche    =", field_i(c.ngeom, 6));
    count_line("Numero di Carichi di Elemento Definiti =", field_i(c.nload, 6));
    count_line("Numero di Materiali                    =", field_i(c.nmat, 6));
    count_line("Numero di Set Estremit\xe0 Rigide         =", field_i(c.nrig, 6));
    count_line("Numero di Set Propriet\xe0 Estese         =", field_i(c.next, 6));
    if (station_sets) count_line("Numero di Set Sezioni Interne          =", field_i(c.nstat, 6));
    count_line("Valore Fattore di Taglio di Default    =", field_f(c.shear, 6, 2));
    count_line("Convenzione per Orientazione Sezioni   =", field_i(c.conv, 6));
    skip_lines(listing, 4);
}

// Since exactly as many cards are read as there are sets, this also catches duplicates: with three
// sets and cards numbered 1, 2, 2, set 3 stays unmarked and the error is raised.
void require_all_given(const std::vector<bool>& given, int error) {
    if (std::find(given.begin(), given.end(), false) != given.end()) report_solver_error(error);
}

// `width` has to match the fields of the rows below the heading: 11 for real_field columns, 5 for
// the load table.
std::string headings(std::string lead, std::initializer_list<std::string_view> labels, int width) {
    for (std::string_view label : labels) lead += field_right(label, width);
    return lead;
}

// NGEOM cards: s, shape type, d1 to d6. Every set must be given: a member cannot be built on an
// empty section.
std::vector<BeamxSection> read_geometric_sets(CardReader& cards, Listing& listing, int ngeom) {
    listing.page_check(7);
    list_table_heading(listing, "PROPRIETA' GEOMETRICHE DELLE SEZIONI IN COORDINATE LOCALI",
                       headings(" Sez. Tipo  Area Sez.", {"Inerzia", "Inerzia", "Torsion"}, 11),
                       headings(std::string(10, ' '), {"A", "I3", "I2", "I1"}, 11));
    std::vector<BeamxSection> sections(static_cast<std::size_t>(ngeom));
    std::vector<bool> given(sections.size());
    for (int k = 0; k < ngeom; ++k) {
        std::int32_t s = 0, type = 0;
        std::array<double, 6> d{};
        cards.next().read(s, type, std::span<double>(d));
        // Must come before the card's number is used as an index. As in the other readers, the
        // code below goes straight on to s - 1, so it depends on report_solver_error not
        // returning.
        if (s < 1 || s > ngeom || type < 0 || (type > 20 && type <= 100) || type > largest_shape_type)
            report_solver_error(beamx_geometric_set);
        const ShapedBeamxSection shaped = beamx_section_properties(d, type);
        const BeamxSection& v = shaped.values;
        ReportLine line;
        // The type listed is the one beamx_section_properties hands back, not the number on the
        // card.
        line << field_i(s, 5) << field_i(shaped.shape_type, 5) << real_field(v.area) << real_field(v.inertia_3)
             << real_field(v.inertia_2) << real_field(v.torsion);
        listing.list_line(line, 0, style_black);
        sections[s - 1] = v;
        given[s - 1] = true;
    }
    require_all_given(given, beamx_geometric_set);
    skip_lines(listing, 4);
    return sections;
}

// Unlike the geometric sets, a set that no card gives is accepted and keeps its zeros; when a
// number comes twice the later card wins. With NEXT = 0 neither a card nor a heading is consumed
// or printed.
std::vector<ExtendedSet> read_extended_sets(CardReader& cards, Listing& listing, int next) {
    std::vector<ExtendedSet> sets(static_cast<std::size_t>(next));
    if (next == 0) return sets;
    listing.page_check(6);
    list_table_heading(listing, "SET PROPRIETA' ESTESE IN COORDINATE LOCALI",
                       headings(field_right("N.", 5), {"Chi2", "Chi3", "Beta2", "Beta3"}, 11),
                       headings(std::string(5, ' '), {"Q2(I)", "Q3(I)", "Q2(J)", "Q3(J)"}, 11));
    for (int k = 0; k < next; ++k) {
        std::int32_t n = 0;
        ExtendedSet e;
        cards.next().read(n, e.chi_2, e.chi_3, e.beta_2, e.beta_3, std::span<double>(e.eccentricity));
        // Written as negations so that a value that is not a number is refused too.
        if (n < 1 || n > next || !(e.chi_2 >= 0) || !(e.chi_3 >= 0) || !(e.beta_2 >= 0) || !(e.beta_3 >= 0))
            report_solver_error(beamx_extended_card);
        listing.page_check(2);
        ReportLine first;
        first << field_i(n, 5);
        for (double v : {e.chi_2, e.chi_3, e.beta_2, e.beta_3}) first << real_field(v);
        listing.list_line(first, 0, style_black);
        ReportLine second;
        second << field_x(5);
        for (double v : e.eccentricity) second << real_field(v);
        listing.list_line(second, 0, style_black);
        sets[n - 1] = e;
    }
    skip_lines(listing, 4);
    return sets;
}

std::vector<BeamxRigidEndSet> read_rigid_end_sets(CardReader& cards, Listing& listing, int nrig) {
    std::vector<BeamxRigidEndSet> sets(static_cast<std::size_t>(nrig));
    if (nrig == 0) return sets;
    listing.page_check(7);
    list_table_heading(listing, "SET ESTREMITA' RIGIDE",
                       field_x(5) + field_right("Nodo I", 20) + field_right("Nodo J", 33) + field_right("KSYS", 19),
                       headings(field_right("N.", 5), {"D1", "D2", "D3", "D1", "D2", "D3"}, 11));
    for (int k = 0; k < nrig; ++k) {
        std::int32_t n = 0;
        BeamxRigidEndSet r;
        cards.next().read(n, std::span<double>(r.offsets), r.ksys);
        if (n < 1 || n > nrig) report_solver_error(beamx_rigid_end_card);
        ReportLine line;
        line << field_i(n, 5);
        for (double d : r.offsets) line << field_f(d, 11, 4);
        // Only the sign of KSYS matters, here and in beamx_flexible_offsets, so a card value of 5
        // is listed as 1 while the set keeps the 5.
        line << field_i(r.ksys > 0 ? 1 : r.ksys < 0 ? -1 : 0, 6);
        listing.list_line(line, 0, style_black);
        sets[n - 1] = r;
    }
    skip_lines(listing, 4);
    return sets;
}

// Three cards, global X, Y, Z, each with the multipliers of the element load sets A to H.
std::array<BeamxVector, beamx_load_sets> read_gravity(CardReader& cards, Listing& listing) {
    listing.page_check(12);
    list_table_heading(listing, "MOLTIPLICATORI DI CARICO DI GRAVITA'",
                       headings("Car.", {"Dir-X", "Dir-Y", "Dir-Z"}, 11));
    std::array<BeamxVector, beamx_load_sets> gravity{};
    for (int d = 0; d < 3; ++d) {
        std::array<double, beamx_load_sets> row{};
        cards.next().read(std::span<double>(row));
        // Cards run by direction but the table runs by load set, hence the swap of indices: the
        // second value of the third card lands in gravity[1][2], the Z multiplier of set B.
        for (int set = 0; set < beamx_load_sets; ++set) gravity[set][d] = row[set];
    }
    for (int set = 0; set < beamx_load_sets; ++set) {
        ReportLine line;
        line << field_right(std::string(1, static_cast<char>('A' + set)), 4);
        for (double m : gravity[set]) line << field_f(m, 11, 4);
        listing.list_line(line, 0, style_black);
    }
    skip_lines(listing, 4);
    return gravity;
}

// Values a load type's row shows.
int listed_values(int type) {
    // Governs the printed row alone; the entry keeps all six values. The counts follow what
    // beamx_load_entry looks at: types 14 and 15 reach p5, their position, while type 13 also
    // needs p6, the end of its range.
    switch (type) {
    case 0: return 5;
    case 1: case 2: case 5: case 7: case 8: case 10: return 2;
    case 3: case 4: case 6: case 9: return 4;
    case 14: case 15: return 5;
    default: return 6;  // negative types, 11, 12, 13, 16, 17, 18
    }
}

std::vector<BeamxLoadEntry> read_load_entries(CardReader& cards, Listing& listing, int nload) {
    std::vector<BeamxLoadEntry> entries;
    if (nload == 0) return entries;
    entries.reserve(static_cast<std::size_t>(nload));
    listing.page_check(6);
    list_table_heading(listing, "SET CARICHI DI ELEMENTO IN COORDINATE LOCALI",
                       headings("Set Tipo", {"p1", "p2", "p3", "p4", "p5", "p6"}, 11));
    // Starting from 0 makes a first card with set number 0 an error, since there is no earlier set
    // for it to continue.
    int previous = 0;
    for (int k = 0; k < nload; ++k) {
        std::int32_t n = 0, type = 0;
        std::array<double, 6> p{};
        cards.next().read(n, type, std::span<double>(p));
        const BeamxLoadEntry entry = beamx_load_entry(previous, n, type, p);
        ReportLine line;
        line << (n != 0 && n != previous ? field_i(n, 3) : field_x(3)) << field_i(type, 5);
        // These are the card's values before defaults, so a p4 of 0 is listed as 0 even where the
        // entry carries 1.
        for (int v = 0; v < listed_values(type); ++v) line << real_field(p[v]);
        listing.list_line(line, 0, style_black);
        // Takes the resolved number and not `n`, so that a run of zeros stays in one set: cards
        // numbered 4, 0, 0 give three entries of set 4.
        previous = entry.set;
        entries.push_back(entry);
    }
    skip_lines(listing, 4);
    return entries;
}

// Cards s, b, e1, e2, k up to one whose s is 0: beam load set b in element load set s of the
// elements e1, e1 + k, ... up to e2.
std::vector<std::array<int, beamx_load_sets>> read_load_table(CardReader& cards, Listing& listing, int ne) {
    std::vector<std::array<int, beamx_load_sets>> table(static_cast<std::size_t>(ne));
    for (;;) {
        std::int32_t s = 0, b = 0, first = 0, last = 0, step = 0;
        cards.next().read(s, b, first, last, step);
        // Tested before the range checks, so the other fields of the closing card are never looked
        // at.
        if (s == 0) break;
        if (s < 0 || s > beamx_load_sets || b < 0 || first < 1 || first > ne || last < 0 || step < 0)
            report_solver_error(beamx_load_table_card);
        // A card with e2 = 0 addresses the single element e1. The default step is needed for more
        // than convenience: a step of 0 would leave the loop below without an end.
        if (last == 0) last = first;
        if (step == 0) step = 1;
        // For s = 2, b = 5, e1 = 1, e2 = 10, k = 4, set B of elements 1, 5 and 9 gets load set 5.
        // An e2 beyond NE is cut off without an error, and one below e1 changes nothing. Later
        // cards overwrite earlier ones, so b = 0 clears a cell. The 64-bit counter keeps a large
        // step from overflowing.
        for (std::int64_t e = first; e <= last && e <= ne; e += step) table[e - 1][s - 1] = b;
    }
    listing.page_check(6);
    list_table_heading(listing, "TABELLA DI CARICO DEGLI ELEMENTI",
                       headings(" Elem.", {"A", "B", "C", "D", "E", "F", "G", "H"}, 5));
    for (int e = 0; e < ne; ++e) {
        const auto& row = table[e];
        if (std::all_of(row.begin(), row.end(), [](int b) { return b == 0; })) continue;
        ReportLine line;
        line << field_i(e + 1, 6);
        for (int b : row) line << field_i(b, 5);
        listing.list_line(line, 0, style_black);
    }
    skip_lines(listing, 4);
    return table;
}

// The fractions of a station list: up to the first 0, at most nine.
int station_list_size(const StationFractions& f) {
    // Values after the first 0 are dropped, not joined up: 0.25, 0.5, 0, 0.75 counts as two
    // fractions.
    return static_cast<int>(std::find(f.begin(), f.end(), 0.0) - f.begin());
}

std::vector<StationFractions> read_station_sets(CardReader& cards, Listing& listing, int nstat) {
    std::vector<StationFractions> sets(static_cast<std::size_t>(nstat));
    listing.page_check(6);
    std::string heading = field_right("Set", 4);
    for (char digit = '1'; digit <= '9'; ++digit) heading += field_right(std::string("Alfa") + digit, 8);
    list_table_heading(listing, "SET POSIZIONI SEZIONI INTERNE", heading);
    for (int k = 0; k < nstat; ++k) {
        std::int32_t n = 0;
        StationFractions f{};
        cards.next().read(n, std::span<double>(f));
        if (n < 1 || n > nstat) report_solver_error(beamx_station_card);
        const int count = station_list_size(f);
        // Fractions lie above 0 and up to 1 and rise strictly, so 0.5 followed by 0.5 is refused.
        // The negated comparisons also refuse a value that is not a number.
        for (int i = 0; i < count; ++i)
            if (!(f[i] > 0 && f[i] <= 1) || (i > 0 && !(f[i] > f[i - 1]))) report_solver_error(beamx_station_card);
        sets[n - 1] = f;
        // An empty set is valid and is stored, but it gets no row; an element that names it ends
        // up with a station word of 0, which means no stations.
        if (count == 0) continue;
        ReportLine line;
        line << field_i(n, 4);
        for (int i = 0; i < count; ++i) line << field_f(f[i], 8, 4);
        listing.list_line(line, 0, style_black);
    }
    skip_lines(listing, 4);
    return sets;
}

void list_element_heading(Listing& listing) {
    listing.page_check(0);
    list_table_heading(listing, "DATI ELEMENTI BEAM 3/D",
                       field_right("Beam", 6) + field_right("Nodi", 9) + field_x(9) +
                           field_right("Mat Sez1 Sez2  Car  Est Prop", 30) + field_right("Cod.Estr.", 14) +
                           field_x(4) + field_right("Banda", 6),
                       headings("", {"No", "I", "J", "K"}, 6) + field_right("No   No   No Elem  Rig  Est", 30) +
                           field_right("I", 10) + field_right("J", 8));
}

// An element card as taken, with its station data.
struct ElementCard {
    std::int32_t number = 0, node_i = 0, node_j = 0, orientation = 0, material = 0, sec1 = 0, sec2 = 0, prop = 0,
                 rig = 0, est = 0, release_i = 0, release_j = 0, increment = 0;
    int station_word = 0;  // > 0 equal stations, -n the first n of `fractions`, 0 none
    StationFractions fractions{};
};

// Holds the counts by reference, so it must not outlive the GroupCounts it was built from.
struct CardLimits {
    const GroupCounts& counts;
    int node_count;
    bool station_mode;
};

// The checks of an active card, all error 30, and its defaults.
void check_active_card(ElementCard& c, const CardLimits& limits) {
    // Called for cards with a positive node I, which is why that node is tested only against its
    // upper limit. PROP goes unchecked under interface modes 1 and 3, because set_station_data
    // turns a value beyond its limit into no stations.
    const GroupCounts& g = limits.counts;
    const auto outside = [](long long value, long long low, long long high) { return value < low || value > high; };
    // A positive K is a node number; zero and below are orientation codes, whose range widens with
    // the convention: down to -6 for 0, -360 for 1 or -1, and -36000 for 2 or -2.
    const int least_orientation = g.conv == 0 ? -6 : std::abs(g.conv) == 1 ? -360 : -36000;
    // A rigid-end set is named by its number; below 0 it would name no set.
    const bool bad = outside(c.sec1, 0, g.ngeom) || outside(c.sec2, 0, g.ngeom) || outside(c.material, 0, g.nmat) ||
                     outside(c.orientation, least_orientation, limits.node_count) ||
                     outside(c.node_j, 1, limits.node_count) || c.node_i > limits.node_count ||
                     outside(c.release_i, 0, largest_release_code) || outside(c.release_j, 0, largest_release_code) ||
                     outside(c.est, 0, g.next) || outside(c.rig, 0, g.nrig) ||
                     (!limits.station_mode && outside(c.prop, -max_beam_stations, g.nstat));
    if (bad) report_solver_error(beamx_element_card);
    if (c.material == 0) c.material = 1;
    // Must precede the default of the second section, which copies this one: 0 and 0 become 1 and
    // 1, while 3 and 0 become 3 and 3, the same section at both ends. Number 1 exists because
    // check_beamx_card demands at least one section and one material.
    if (c.sec1 == 0) c.sec1 = 1;
    if (c.sec2 == 0) c.sec2 = c.sec1;
    if (c.increment == 0) c.increment = 1;
}

// The station count word from PROP; under interface modes 1 and 3 a negative PROP brings one more
// card of nine fractions right after the element card.
void set_station_data(ElementCard& c, CardReader& cards, const BeamxTables& tables, const GroupCounts& g,
                      bool station_mode) {
    // The sign of PROP means opposite things in the two branches. Outside modes 1 and 3, PROP = -3
    // gives word 3, three equal stations, and PROP = 2 naming a set of four fractions gives word
    // -4. Under those modes PROP = 3 gives three equal stations and PROP = -3 gives word -3 with
    // the fractions on a further card.
    c.fractions = {};
    if (!station_mode) {
        if (c.prop > 0) {
            c.fractions = tables.station_sets[c.prop - 1];
            c.station_word = -station_list_size(c.fractions);
        } else {
            c.station_word = -c.prop;
        }
        return;
    }
    // Beyond 8 in either direction the element simply has no stations; this is not an error. PROP
    // = 0 falls back on the group's NSTAT.
    if (c.prop < -mode_station_limit || c.prop > mode_station_limit) c.station_word = 0;
    else if (c.prop == 0) c.station_word = g.nstat;
    else c.station_word = c.prop;
    // Has to be read here, before the next element card: left unread, it would be taken for that
    // card.
    if (c.station_word < 0) cards.next().read(std::span<double>(c.fractions));
}

// The element's arrays in the layout of its records, the tail after the load-set terms.
void fill_work_area(ElementWorkArea& work, const BeamxMatrices& m, const BeamStressTail& tail) {
    // One work area serves the whole group, so what the previous element left must go first.
    work.clear();
    for (int j = 0; j < beamx_freedoms; ++j) {
        // Copies the upper triangle, i <= j, from its packed storage: 12 * 13 / 2 = 78 terms.
        for (int i = 0; i <= j; ++i) work.stiffness(i, j) = m.stiffness[packed_upper_index(i, j)];
        for (int set = 0; set < beamx_load_sets; ++set) work.load(j, set) = m.loads[set][j];
        work.mass(j) = m.masses[j];
        for (int row = 0; row < beamx_stress_rows; ++row) work.recovery(row, j) = m.recovery(row, j);
    }
    for (int set = 0; set < beamx_load_sets; ++set)
        for (int row = 0; row < beamx_stress_rows; ++row) work.load_set_term(row, set) = m.fixed_end[set][row];
    const auto encoded = encode_beam_tail(tail);
    for (int k = 0; k < beam_tail_size; ++k) work.tail(k) = encoded[k];
}

// The tail stores the stiffness and fixed-end forces from before the end releases, next to the
// release codes themselves. The work area's own stiffness and load-set terms come from the
// matrices' other members, `stiffness` and `fixed_end`; do not interchange the two kinds.
BeamStressTail stress_tail(const BeamxMatrices& m, const BeamFrame& frame, const BeamxConstants& constants,
                           int station_count, int node_i, int node_j, int release_i, int release_j) {
    BeamStressTail tail;
    // Axes are stored by global component first: component c of local axis k goes to place 3c + k,
    // so axes[2][1] of the frame lands at index 5.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) tail.axes[3 * c + k] = frame.axes[k][c];
    tail.end_transform = m.end_transform.values;
    tail.node_stiffness = m.stiffness_before_release.values;
    // The sets follow one another in blocks of 12, so set C, with index 2, starts at 24.
    for (int set = 0; set < beamx_load_sets; ++set)
        std::copy(m.fixed_end_before_release[set].begin(), m.fixed_end_before_release[set].end(),
                  tail.fixed_end_forces.begin() + 12 * set);
    tail.flexible_length = m.lengths.length;
    // The moduli the element used: a plane without inertia has no foundation, whatever its Beta.
    tail.beta2 = constants.plane_2.beta;
    tail.beta3 = constants.plane_3.beta;
    tail.station_count = station_count;
    tail.node_i = node_i;
    tail.node_j = node_j;
    tail.release_i = release_i;
    tail.release_j = release_j;
    return tail;
}

}  // namespace

BeamxLoadEntry beamx_load_entry(int previous_set, int set, int type, const std::array<double, 6>& values) {
    // A set number of 0 continues the previous entry's set. The result is tested below, so a 0
    // with nothing before it fails as well as a negative number.
    BeamxLoadEntry e{.set = set == 0 ? previous_set : set, .type = type, .p = values};
    auto& p = e.p;
    const auto fail = [] { report_solver_error(beamx_load_entry_card); };
    if (type < -2 || type > 18 || e.set < 1) fail();
    switch (type) {
    case 3: case 4: case 6: case 9: case 11: case 12:
        // Defaults come before the checks, since an unset p4 would fail against p2. Here p2 and p4
        // bound the loaded part as fractions: 10, 0.25, 0, 0 becomes 10, 0.25, 10, 1. As p3 = 0
        // always takes p1, a second value of exactly zero cannot be given beside a nonzero p1.
        if (p[3] == 0) p[3] = 1;
        if (p[2] == 0) p[2] = p[0];
        // The range must have positive extent within 0 to 1. Writing the first two tests as
        // negations also refuses values that are not numbers.
        if (!(p[3] > p[1]) || !(p[1] >= 0) || p[3] > 1) fail();
        break;
    case 1: case 2: case 5: case 7: case 8: case 10:
        // For these types p2 is a single position, and both ends, 0 and 1, are allowed.
        if (!(p[1] >= 0) || p[1] > 1) fail();
        break;
    default: break;
    }
    // Types 13 to 15 need a nonzero value among p1 to p3, types 16 to 18 among p1 and p2; an entry
    // with zeros there is an error and not an empty load.
    if (type >= 13 && type <= 15 && p[0] == 0 && p[1] == 0 && p[2] == 0) fail();
    if (type >= 16 && type <= 18 && p[0] == 0 && p[1] == 0) fail();
    if (type == 13) {
        // Type 13 keeps its range in p5 and p6, with the same default end of 1: p5 = 0.4 and p6 =
        // 0 means from 0.4 to 1.
        if (p[5] == 0) p[5] = 1;
        if (!(p[5] > p[4]) || !(p[4] >= 0) || p[5] > 1) fail();
    }
    if ((type == 14 || type == 15) && (!(p[4] >= 0) || p[4] > 1)) fail();
    return e;
}

std::array<double, 6> beamx_flexible_offsets(const BeamxRigidEndSet& set, const BeamFrame& frame) {
    if (set.ksys > 0) return set.offsets;
    std::array<BeamxVector, 2> d{BeamxVector{set.offsets[0], set.offsets[1], set.offsets[2]},
                                 BeamxVector{set.offsets[3], set.offsets[4], set.offsets[5]}};
    // Row k of `rows` is a target axis written in the axes `v` is given in, so the dot products
    // are the components of `v` along the target axes. It serves for both turns.
    const auto turn = [](const std::array<BeamxVector, 3>& rows, const BeamxVector& v) {
        BeamxVector r{};
        for (int k = 0; k < 3; ++k) r[k] = rows[k][0] * v[0] + rows[k][1] * v[1] + rows[k][2] * v[2];
        return r;
    };
    if (set.ksys < 0)
        for (auto& end : d) end = turn(frame.axes, end);
    const double a = frame.length + d[1][0] - d[0][0];
    // Zones that reach past each other along the member leave it no flexible part; the turn below
    // would otherwise flip the axis and make a flexible length out of the overlap.
    if (!(a > 0)) report_solver_error(beamx_no_flexible_part);
    // The element axes turn by alpha about axis 2, which brings axis 1 over the flexible part's
    // trace on the 1-3 plane, then by beta about the new axis 3, onto the flexible part itself: the
    // tilt the element routine builds from the turned offsets, so that they are read in the axes
    // they were turned into. Axis 3 stays square to the element's axis 2.
    const double d3 = d[1][2] - d[0][2];
    const double alpha = std::atan2(d3, a);
    // The root is the flexible part's length projected on the 1-3 plane. With a = 4 and d3 = 3 it
    // is 5 and alpha is about 36.87 degrees; a difference of 5 along axis 2 then gives beta = 45
    // degrees.
    const double beta = std::atan2(d[1][1] - d[0][1], std::sqrt(a * a + d3 * d3));
    const double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    // The first row is the unit vector along the flexible part. When the two ends have equal
    // offsets along axes 2 and 3, both angles are 0, the matrix is the identity and the offsets
    // come back unchanged.
    const std::array<BeamxVector, 3> rotation{BeamxVector{cb * ca, sb, cb * sa}, BeamxVector{-sb * ca, cb, -sb * sa},
                                              BeamxVector{-sa, 0, ca}};
    std::array<double, 6> out{};
    for (int end = 0; end < 2; ++end) {
        const BeamxVector r = turn(rotation, d[end]);
        std::copy(r.begin(), r.end(), out.begin() + 3 * end);
    }
    return out;
}

// Corrects the header in place as well as checking it, so later readers of the header, beamx_group
// among them, see the adjusted NSTAT.
void check_beamx_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode) {
    // Words: type, NE, NGEOM, NLOAD, NMAT, NRIG, NEXT, NSTAT.
    if (header[7] < 0) header[7] = 0;
    const double shear = extras.real;
    const int conv = extras.integer;
    if (conv < -2 || conv > 2 || header[6] < 0 || !(shear >= 0) || header[3] < 0 || header[4] < 1 ||
        header[5] < 0 || header[1] < 1 || header[0] != beamx_module.element_type || header[2] < 1)
        report_solver_error(beamx_group_card);
    // Applies where NSTAT is a number of equal stations: 12 becomes 8. As a count of station sets
    // it is left alone.
    if (station_interface_mode(interface_mode) && header[7] > mode_station_limit) header[7] = mode_station_limit;
}

void beamx_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    CardReader& cards = job.cards;
    const auto header = group.header();
    const GroupCounts g{.ne = header[1], .ngeom = header[2], .nload = header[3], .nmat = header[4],
                        .nrig = header[5], .next = header[6], .nstat = header[7],
                        .shear = group.extras.real, .conv = group.extras.integer};
    const bool station_mode = station_interface_mode(job.settings.interface_mode());
    const NodeData& nodes = group.nodes;

    // The group array of the design: one size check for all its tables.
    group.checked_size(5 * std::int64_t{g.nmat} + 7 * std::int64_t{g.nload} + 4 * std::int64_t{g.ngeom} +
                           7 * std::int64_t{g.nrig} + 8 * std::int64_t{g.next} + 9 * std::int64_t{g.nstat} +
                           4 * std::int64_t{g.ne},
                       sizeof(double));

    list_group_heading(listing, group.number, g, !station_mode);
    BeamxTables tables;
    // The readers draw on one card stream, so these calls must stay in the order of the deck. The
    // three gravity cards are read for every group, even if their multipliers are zero.
    tables.materials = read_beam_materials(cards, listing, g.nmat, "Coeff.di");
    tables.sections = read_geometric_sets(cards, listing, g.ngeom);
    tables.extended = read_extended_sets(cards, listing, g.next);
    tables.rigid_ends = read_rigid_end_sets(cards, listing, g.nrig);
    tables.gravity = read_gravity(cards, listing);
    tables.entries = read_load_entries(cards, listing, g.nload);
    // Without load entries the deck has no load table, not even its closing card, so calling the
    // reader would consume the cards that follow. The rows of zeros keep the lookup by element
    // valid.
    tables.load_table = g.nload > 0 ? read_load_table(cards, listing, g.ne)
                                    : std::vector<std::array<int, beamx_load_sets>>(static_cast<std::size_t>(g.ne));
    if (g.nstat > 0 && !station_mode) tables.station_sets = read_station_sets(cards, listing, g.nstat);
    list_element_heading(listing);

    ElementWorkArea work(beamx_freedoms, beamx_capacity, beamx_stress_rows, beam_tail_size);
    BeamxStationTables stations;
    GroupTotals totals;
    // Two cards are kept because the next one is read before the gap is filled. After cards for
    // elements 1 and 10, elements 2 to 9 are still generated from card 1, held in `last`, while
    // card 10 waits in `read`.
    ElementCard last;  // the last active card taken: the values of generated elements
    ElementCard read;  // the card just read, taken when the frame reaches its own element
    const CardLimits limits{g, nodes.node_count, station_mode};

    const auto read_card = [&] {
        ElementCard c;
        cards.next().read(c.number, c.node_i, c.node_j, c.orientation, c.material, c.sec1, c.sec2, c.prop, c.rig,
                          c.est, c.release_i, c.release_j, c.increment);
        if (c.number < 1 || c.number > g.ne) report_solver_error(beamx_element_card);
        if (c.node_i > 0) {
            check_active_card(c, limits);
            // Relies on the check just made: outside modes 1 and 3 it has confirmed that a
            // positive PROP names an existing station set.
            set_station_data(c, cards, tables, g, station_mode);
            read = c;
        }
        return GenerationCard{c.number, {c.node_i, c.node_j}, c.increment};
    };

    const auto active = [&](int number, std::span<const int> element_nodes, bool from_card) {
        // Must come first, as everything below works from `last`. Generated elements skip it and
        // inherit the section, release and station data of the card before them.
        if (from_card) last = read;
        const int node_i = element_nodes[0];
        const int node_j = element_nodes[1];
        const BeamPoint xi = nodes.position(node_i), xj = nodes.position(node_j);
        // The replacement of K = 0 stays with the card, for the elements generated after it.
        if (last.orientation == 0 && g.conv == 0) last.orientation = beamx_default_orientation(xi, xj);
        // The node table is consulted for a positive K only; otherwise beamx_frame gets an empty
        // point together with the code.
        const BeamPoint xk = last.orientation > 0 ? nodes.position(last.orientation) : BeamPoint{};
        const BeamFrame frame = beamx_frame(xi, xj, last.orientation, g.conv, xk);

        BeamxElement element;
        element.material = tables.materials[last.material - 1];
        element.frame = frame;
        element.release_i = last.release_i;
        element.release_j = last.release_j;
        ExtendedSet extended;
        if (last.est != 0) {
            extended = tables.extended[last.est - 1];
            element.ends.eccentric = true;
            element.ends.eccentricity = extended.eccentricity;
        }
        if (last.rig != 0) {
            element.ends.rigid = true;
            // The frame belongs to the line between the nodes, so it has to exist before the
            // offsets can be turned.
            element.ends.offsets = beamx_flexible_offsets(tables.rigid_ends[last.rig - 1], frame);
        }
        element.properties = beamx_properties(tables.sections[last.sec1 - 1], tables.sections[last.sec2 - 1],
                                              extended.chi_2, extended.chi_3, g.shear, extended.beta_2,
                                              extended.beta_3);
        // Needs both eccentricities and rigid offsets in place. From here on `length` is the
        // flexible length, which the constants, stations and loads share, and no longer the
        // distance between the nodes.
        const BeamxLengths lengths = beamx_lengths(frame.length, element.ends);
        const double length = lengths.length;
        const BeamxConstants constants = beamx_constants(element.material, element.properties, length);

        // Stations afresh from the card's data: the count word and fractions are the element's own.
        stations.station_positions(last.station_word, last.fractions, length);
        // Follows the positions, which it works from, and precedes the loads, which add their own
        // station terms to the same tables.
        station_influence(stations, constants.station_section());

        // The loads act on the flexible length: its axes R and its ends P1 = I + R' D(I), P2 = J + R' D(J).
        const BeamMaterial& mat = element.material;
        const BeamxProperties& p = element.properties;
        const auto axes = beamx_flexible_axes(beamx_axis_tilt(element.ends, lengths), frame);
        std::array<BeamxVector, 4> points{xi, xj, xi, xj};
        // Row k of `axes` is a local axis, so summing over k turns an offset from flexible axes
        // into global components. Without rigid ends the loop is skipped and P1 and P2 coincide
        // with the nodes.
        for (int end = 0; end < 2 && element.ends.rigid; ++end)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) points[end][j] += axes[k][j] * element.ends.offsets[3 * end + k];
        const auto [weight_i, weight_j] = beamx_end_weights(mat, p);
        const BeamxLoadElement load_element{
            .length = length, .e = mat.e, .e_alpha = mat.e_alpha, .area = p.area, .inertia_2 = p.inertia_2,
            .inertia_3 = p.inertia_3, .gj = constants.gj, .plane_2 = constants.plane_2,
            .plane_3 = constants.plane_3, .weight_i = weight_i, .weight_j = weight_j, .axes = axes,
            .points = points};
        // The beam load set numbers are the element's own, while the gravity multipliers are the
        // same throughout the group.
        BeamxSetLoads set_loads{.beam_load_set = tables.load_table[number - 1], .gravity = tables.gravity};
        // May also switch the stations off, when a set holds a given end force. The count and the
        // record must therefore be taken after this call, as the matrices, the stress tail and the
        // station record below do.
        const auto fixed_end = beamx_element_loads(load_element, tables.entries, set_loads, stations);
        for (int set = 0; set < beamx_load_sets; ++set) element.fixed_end[set] = fixed_end[set];

        const BeamxMatrices m = beamx_element_matrices(
            element, [&](int elements) { beamx_precision_warning(job, number, elements); }, stations.record());
        totals.volume += m.volume;
        totals.weight += m.weight;
        totals.mass += m.mass;

        fill_work_area(work, m,
                       stress_tail(m, frame, constants, stations.count(), node_i, node_j, last.release_i, last.release_j));
        const std::array<int, 2> end_nodes{node_i, node_j};
        locate_element(work, nodes, end_nodes, 6);
        // Each end's half mass hangs at the end of its rigid zone.
        const int band = finish_element(group, work, end_nodes, 6, last.material, 0,
                                        element.ends.rigid ? std::span<const Vec3>(m.end_shift) : std::span<const Vec3>{});
        // Elements without stations write no such record; the station count stored in the stress
        // tail tells which elements have one.
        if (group.stress_wanted && stations.count() > 0) write_station_record(group.stress_file(), stations.record());

        const auto& row = tables.load_table[number - 1];
        // The asterisk marks a beam load set in at least one of the eight element load sets;
        // gravity alone does not show.
        const bool loaded = std::any_of(row.begin(), row.end(), [](int b) { return b != 0; });
        ReportLine line;
        line << field_i(number, 6) << field_i(node_i, 6) << field_i(node_j, 6) << field_i(last.orientation, 6)
             << field_i(last.material, 5) << field_i(last.sec1, 5) << field_i(last.sec2, 5) << field_x(4)
             << (loaded ? "*" : " ") << field_i(last.rig, 5) << field_i(last.est, 5) << field_i(last.release_i, 10)
             << field_i(last.release_j, 8) << field_i(band, 6);
        listing.list_line(line, 0, style_black);
    };

    // Drives the element loop: `read_card` supplies cards, `active` builds and writes an element,
    // and the last callback reports the numbers that are inactive. The totals are complete only
    // once it returns.
    generate_elements({.element_count = g.ne, .nodes_per_element = 2, .node_count = nodes.node_count,
                       .card_error = beamx_element_card},
                      read_card, active, [&](int number) { group.report_inactive(number); });
    list_group_totals(listing, totals);
}

void run_beamx_module(Job& job) { run_element_module(job, beamx_module); }

}  // namespace klt
