// TRUSS element groups: two-node axial members with gravity, temperature and lumped masses.
#include "elements/line/truss.hpp"

#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <cmath>
#include <vector>

namespace klt {

namespace {

constexpr int truss_freedoms = 6;
constexpr int truss_capacity = 18;  // two master rotations per translation at most
// Stored per member: E, the area, and the radius of gyration divided by the length.
constexpr int truss_tail_values = 3;

struct PropertyCard {
    std::int32_t number = 0;
    TrussProperty values{};
};

PropertyCard read_property_card(CardReader& cards, int nmat) {
    PropertyCard c;
    auto& v = c.values;
    cards.next().read(c.number, v.e, v.alpha, v.area, v.weight, v.density, v.i_min);
    // E and the area must be positive, and the area is a divisor later. Weight and density may
    // have either sign, because values <= 0 are read as per unit length.
    if (v.i_min < 0 || v.area <= 0 || c.number < 1 || v.e <= 0 || c.number > nmat)
        report_solver_error(truss_property_card);
    return c;
}

// A node_i below 1 marks the member inactive; the node and property fields are then left
// unchecked.
struct ElementCard {
    std::int32_t number = 0, node_i = 0, node_j = 0, property = 0;
    double delta_t = 0.0;
    std::int32_t increment = 0;
};

void list(Listing& listing, const ReportLine& line, int style) { listing.list_line(line, 0, style); }

void list_group_heading(Listing& listing, int group, int ne, int nmat) {
    ReportLine title;
    title << "........  ELEMENTI TRUSS TRI-DIMENSIONALI - GRUPPO" << field_i(group, 5);
    list(listing, title, style_blue);
    skip_lines(listing, 1);
    ReportLine members;
    members << "Numero di Membrature Truss     =" << field_i(ne, 6);
    list(listing, members, style_dark_blue);
    ReportLine properties;
    properties << "Numero di Differenti Propriet\xe0 =" << field_i(nmat, 6);
    list(listing, properties, style_dark_blue);
    skip_lines(listing, 4);
    listing.list_line("PROPRIETA' ELEMENTI TRUSS", 0, style_blue);
    skip_lines(listing, 1);
    listing.list_line(" Tipo      Modulo   Coef.Dil.        Area        Peso     Densit\xe0     Momento", 0,
                      style_dark_blue);
    listing.list_line("         di Young     Termica     Sezione   Specifico    di Massa   Iner.Min.", 0,
                      style_dark_blue);
    skip_lines(listing, 1);
}

void list_property(Listing& listing, const PropertyCard& c) {
    const auto& v = c.values;
    ReportLine line;
    line << field_i(c.number, 5);
    for (double value : {v.e, v.alpha, v.area, v.weight, v.density, v.i_min}) line << field_e(value, 12, 4, 'E', true);
    list(listing, line, style_black);
}

// Four cards, one per direction X, Y, Z and T, each with the eight sets A to H. The table is
// stored the other way round, by set first, so truss_element can take one set as a row.
TrussMultipliers read_multipliers(CardReader& cards) {
    TrussMultipliers m{};
    for (int direction = 0; direction < 4; ++direction) {
        std::array<double, 8> card{};
        cards.next().read(std::span<double>(card));
        for (int set = 0; set < 8; ++set) m[set][direction] = card[set];
    }
    return m;
}

void list_multipliers(Listing& listing, const TrussMultipliers& m) {
    skip_lines(listing, 4);
    listing.page_check(12);
    listing.list_line("MOLTIPLICATORI DI CARICO GLOBALE", 0, style_blue);
    skip_lines(listing, 1);
    listing.list_line("Car.       Dir-X       Dir-Y       Dir-Z        Temp", 0, style_dark_blue);
    skip_lines(listing, 1);
    for (int set = 0; set < 8; ++set) {
        ReportLine line;
        line << "  " << std::string(1, static_cast<char>('A' + set)) << " ";
        for (double value : m[set]) line << field_f(value, 12, 4);
        list(listing, line, style_black);
    }
}

void list_element_heading(Listing& listing) {
    listing.page_check(0);
    listing.list_line("DATI ELEMENTI TRUSS 3/D", 0, style_blue);
    skip_lines(listing, 1);
    listing.list_line(" Truss    Nodo I    Nodo J      Tipo       Delta T     Banda", 0, style_dark_blue);
    skip_lines(listing, 1);
}


}  // namespace

TrussMatrices truss_element(const TrussProperty& p, const Vec3& d, double delta_t, const TrussMultipliers& m) {
    TrussMatrices t;
    const double length_squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double length = std::sqrt(length_squared);
    t.length = length;
    // A weight of -2.5 is 2.5 per unit length whatever the area: a member of length 4 weighs 10.
    // Zero falls in the same branch and gives no weight; the mass follows the same rule.
    t.weight = p.weight > 0 ? p.weight * p.area * length : -p.weight * length;
    t.mass = p.density > 0 ? p.density * p.area * length : -p.density * length;

    for (int k = 0; k < 3; ++k) {
        t.recovery[k] = d[k] / length_squared;
        t.recovery[k + 3] = -d[k] / length_squared;
    }
    // Each c carries a factor 1/L, so the factor E A L leaves the usual E A / L in the product.
    const double eal = p.e * p.area * length;
    // Packs the upper triangle by columns: entry (1, 2) goes to 1 + 2 * 3 / 2 = 4. truss_group
    // unpacks with the same index, so the two must change together.
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i <= j; ++i) t.stiffness[i + j * (j + 1) / 2] = t.recovery[i] * t.recovery[j] * eal;

    const double q = -delta_t * p.alpha;
    const double f = q * p.e * p.area / length;
    const double half_weight = t.weight / 2;
    for (int set = 0; set < 8; ++set) {
        const auto& ms = m[set];
        for (int k = 0; k < 3; ++k) {
            const double thermal = ms[3] * d[k] * f;
            t.loads[set][k] = half_weight * ms[k] - thermal;
            t.loads[set][k + 3] = half_weight * ms[k] + thermal;
        }
        // Has the opposite sign to the expansion, so that added to c.u it leaves the strain that
        // causes stress; a member free to expand comes to zero.
        t.load_set_terms[set] = q * ms[3];
    }
    return t;
}

void check_truss_card(std::span<std::int32_t, 14> header, const GroupCardExtras&, int) {
    if (header[0] != truss_module.element_type || header[1] < 1 || header[2] < 0) report_solver_error(truss_group_card);
    // NMAT 0 means one property. The default is written back into the header words, where the
    // group takes its count from.
    if (header[2] == 0) header[2] = 1;
}

void truss_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    const int ne = group.element_count();
    const int nmat = group.header()[2];
    const int node_count = group.nodes.node_count;

    list_group_heading(listing, group.number, ne, nmat);
    std::vector<TrussProperty> properties(group.checked_size(nmat, 6 * sizeof(double)));
    std::vector<bool> given(properties.size());
    for (int k = 0; k < nmat; ++k) {
        const PropertyCard c = read_property_card(job.cards, nmat);
        // Exactly NMAT cards are read in any order, so a number given twice leaves another row
        // empty: with NMAT 2, two cards numbered 1 leave row 2 without values, and the test after
        // the loop stops the job.
        properties[c.number - 1] = c.values;
        given[c.number - 1] = true;
        list_property(listing, c);
    }
    // A property row no card gave has no values to build a member from.
    for (bool row_given : given)
        if (!row_given) report_solver_error(truss_property_card);

    const TrussMultipliers multipliers = read_multipliers(job.cards);
    list_multipliers(listing, multipliers);
    list_element_heading(listing);

    ElementWorkArea work(truss_freedoms, truss_capacity, 1, truss_tail_values);
    GroupTotals totals;
    ElementCard last;  // the last active card taken: property and temperature of generated elements
    ElementCard read;  // the card just read, taken when the frame reaches its own element

    // Hands the generator the number, nodes and increment; property and temperature stay behind in
    // `read`. Defaults are filled in before both, so each sees the same card.
    const auto read_card = [&] {
        ElementCard c;
        job.cards.next().read(c.number, c.node_i, c.node_j, c.property, c.delta_t, c.increment);
        if (c.number < 1 || c.number > ne) report_solver_error(truss_element_card);
        // An inactive card leaves `read` as it was, but its element number has been checked like
        // that of the others.
        if (c.node_i > 0) {
            if (c.property < 0 || c.property > nmat || c.node_j < 1 || c.node_j > node_count ||
                c.node_i == c.node_j || c.node_i > node_count)
                report_solver_error(truss_element_card);
            if (c.property == 0) c.property = 1;
            if (c.increment == 0) c.increment = 1;
            read = c;
        }
        return GenerationCard{c.number, {c.node_i, c.node_j}, c.increment};
    };

    const auto active = [&](int number, std::span<const int> element_nodes, bool from_card) {
        // Cards are read ahead of the members generated between them. Those members must still use
        // the property and temperature of the earlier card, so `last` changes when the member
        // comes from a card itself.
        if (from_card) last = read;
        const int node_i = element_nodes[0];
        const int node_j = element_nodes[1];
        const TrussProperty& p = properties[last.property - 1];
        const Vec3 pi = group.nodes.position(node_i);
        const Vec3 pj = group.nodes.position(node_j);
        const Vec3 d{pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
        // Must come before truss_element, which divides by the length and its square without a
        // test of its own.
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 0) report_solver_error(truss_zero_length);
        const TrussMatrices t = truss_element(p, d, last.delta_t, multipliers);
        // Volume always uses the card's area, even where weight or mass is given per unit length.
        // Inactive members do not reach this point and add nothing to the totals.
        totals.volume += p.area * t.length;
        totals.weight += t.weight;
        totals.mass += t.mass;

        // One work area serves the whole group, so the previous member's values are cleared before
        // filling.
        work.clear();
        for (int j = 0; j < truss_freedoms; ++j) {
            for (int i = 0; i <= j; ++i) work.stiffness(i, j) = t.stiffness[i + j * (j + 1) / 2];
            for (int set = 0; set < 8; ++set) work.load(j, set) = t.loads[set][j];
            work.mass(j) = t.mass / 2;
            work.recovery(0, j) = t.recovery[j];
        }
        for (int set = 0; set < 8; ++set) work.load_set_term(0, set) = t.load_set_terms[set];
        work.tail(0) = p.e;
        work.tail(1) = p.area;
        // The reciprocal of the slenderness: i_min 400, area 100 and length 200 give 2 / 200 =
        // 0.01, a slenderness of 100. Without an i_min it is 0, with no division by zero.
        work.tail(2) = std::sqrt(p.i_min / p.area) / t.length;

        const std::array<int, 2> nodes{node_i, node_j};
        locate_element(work, group.nodes, nodes, 3);
        // Takes the work area as located just above, so the order of the two calls matters; the
        // band it returns goes into the listing line.
        const int band = finish_element(group, work, nodes, 3, last.property);

        ReportLine line;
        line << field_i(number, 6) << field_i(node_i, 10) << field_i(node_j, 10) << field_i(last.property, 10)
             << field_f(last.delta_t, 14, 4) << field_i(band, 10);
        listing.list_line(line, 0, style_black);
    };

    // Drives the three callbacks above and reports inactive members by number. The totals are
    // complete only once it returns, so they are listed after it.
    generate_elements({.element_count = ne, .nodes_per_element = 2, .node_count = node_count,
                       .card_error = truss_element_card},
                      read_card, active, [&](int number) { group.report_inactive(number); });

    list_group_totals(listing, totals);
}

void run_truss_module(Job& job) { run_element_module(job, truss_module); }

}  // namespace klt
