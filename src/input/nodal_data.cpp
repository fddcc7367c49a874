// Node cards, node generation, node tables in the report and equation numbering.
#include "input/nodal_data.hpp"

#include "common/utilities.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "numeric/rigid_offsets.hpp"

#include <algorithm>
#include <cstdlib>

namespace klt {

namespace {

constexpr int freedoms = 6;
constexpr int translations = 3;

// Restraint codes on a card: 0 free, 1 restrained, -1 restrained and carried to the next card,
// m > 1 tied to master m, -m coupled to node m.
constexpr std::int32_t free_code = 0;
constexpr std::int32_t restrained_code = 1;
constexpr std::int32_t carried_code = -1;
bool links_node(std::int32_t code) { return code > 1 || code < -1; }
std::int64_t linked_node(std::int32_t code) { return std::abs(static_cast<std::int64_t>(code)); }

// Freedom k (0-based) of node n (1-based) in a table of six node_count-long columns.
class CodeTable {
public:
    CodeTable(std::span<std::int32_t> words, int node_count) : words_(words), node_count_(node_count) {}
    std::int32_t& operator()(int node, int k) { return words_[static_cast<std::size_t>(k) * node_count_ + node - 1]; }

private:
    std::span<std::int32_t> words_;
    std::size_t node_count_;
};

std::string right_aligned(std::string_view label, int width) {
    return field_x(width - static_cast<int>(label.size())) + std::string(label);
}

void skip_lines(Listing& listing, int count) { listing.list_line(std::string_view{}, count, 0); }

// Heading of a node-data table: title, two blank lines, two column heading lines, a blank line.
void node_table_heading(Listing& listing, std::string_view title) {
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 2);
    listing.list_line(" Numero      Codici Condizioni di Vincolo" + std::string(13, ' ') + "Coordinate Nodali", 0,
                      style_dark_blue);
    ReportLine labels;
    labels << "  Nodo";
    // Each label ends where its column ends: codes I5, coordinates F10.4, T F7.2, KN I5.
    for (std::string_view label : {"X", "Y", "Z", "XX", "YY", "ZZ"}) labels << right_aligned(label, 5);
    for (std::string_view label : {"X", "Y", "Z"}) labels << right_aligned(label, 10);
    labels << right_aligned("T", 7) << right_aligned("KN", 5);
    listing.list_line(labels.text(), 0, style_dark_blue);
    skip_lines(listing, 1);
}

}  // namespace

NodeCard read_node_card(CardReader& cards) {
    NodeCard c;
    cards.next().read(c.node, std::span<std::int32_t>(c.codes), c.x, c.y, c.z, c.t, c.kn);
    return c;
}

// A card's checks in card order: node number, generation step, restraint codes.
void check_node_card(const NodeCard& c, int previous, int node_count, int dof_per_node) {
    if (c.node < 1 || c.node > node_count) report_solver_error(input_node_card);
    if (c.kn != 0 && c.node == previous) report_solver_error(input_node_card);
    for (std::int32_t code : c.codes)
        if (linked_node(code) > node_count) report_solver_error(input_restraint_code);
    // A freedom tied or coupled to its own node would have no equation at all.
    for (int k = 0; k < dof_per_node; ++k)
        if (links_node(c.codes[k]) && linked_node(c.codes[k]) == c.node) report_solver_error(input_restraint_code);
}

namespace {

// Nodes M + KN, M + 2 KN, ... strictly between the previous card's node M and this card's node N,
// each adding the same share of the coordinate difference to the node before it; ties and
// couplings advance with the generated node.
void generate_nodes(CodeTable& codes, NodeCoordinates& nodes, int from, int to, int step, int dof_per_node) {
    const int count = (to - from) / step;
    if (count < 2) return;
    const int node_count = static_cast<int>(nodes.size());
    const double dx = (nodes.x[to - 1] - nodes.x[from - 1]) / count;
    const double dy = (nodes.y[to - 1] - nodes.y[from - 1]) / count;
    const double dz = (nodes.z[to - 1] - nodes.z[from - 1]) / count;
    const double dt = (nodes.t[to - 1] - nodes.t[from - 1]) / count;
    for (int i = 1; i < count; ++i) {
        const int j = from + i * step;
        const int before = j - step;
        if (j < 1 || j > node_count || before < 1 || before > node_count) report_solver_error(input_node_card);
        nodes.x[j - 1] = nodes.x[before - 1] + dx;
        nodes.y[j - 1] = nodes.y[before - 1] + dy;
        nodes.z[j - 1] = nodes.z[before - 1] + dz;
        nodes.t[j - 1] = nodes.t[before - 1] + dt;
        for (int k = 0; k < dof_per_node; ++k) {
            const std::int32_t code = codes(before, k);
            if (!links_node(code)) {
                codes(j, k) = code;
                continue;
            }
            // The partner advances with the generated node; one pushed out of 2..node_count is a card fault.
            const std::int64_t partner = linked_node(code) + step;
            if (partner < 2 || partner > node_count) report_solver_error(input_restraint_code);
            codes(j, k) = static_cast<std::int32_t>(code > 0 ? partner : -partner);
        }
    }
}

// A tie or coupling must reach a freedom with an equation of its own or none: the element
// freedoms are resolved one step deep. A tied translation in a six-freedom model also takes the
// master's rotations, so those must not be tied or coupled either.
void check_links(CodeTable& codes, int node_count, int dof_per_node) {
    for (int k = 0; k < dof_per_node; ++k) {
        for (int n = 1; n <= node_count; ++n) {
            const std::int32_t code = codes(n, k);
            if (!links_node(code)) continue;
            const int partner = static_cast<int>(linked_node(code));
            if (links_node(codes(partner, k))) report_solver_error(input_restraint_code);
            if (code > 1 && k < translations && dof_per_node == freedoms)
                for (int r = translations; r < freedoms; ++r)
                    if (links_node(codes(partner, r))) report_solver_error(input_restraint_code);
        }
    }
}

}  // namespace

std::string node_card_line(std::int32_t node, std::span<const std::int32_t, 6> codes, double x, double y, double z,
                           double t, std::int32_t kn) {
    ReportLine line;
    line << field_i(node, 6);
    for (std::int32_t code : codes) line << field_i(code, 5);
    line << field_f(x, 10, 4) << field_f(y, 10, 4) << field_f(z, 10, 4) << field_f(t, 7, 2) << field_i(kn, 5);
    return line.text();
}

std::string equation_field(std::int32_t value) {
    if (value >= 0) return field_i(value, 7) + " ";
    if (value > -coupled_node_offset) return field_i(-std::int64_t{value}, 7) + "s";
    return field_i(-std::int64_t{value} - coupled_node_offset, 7) + "c";
}

int read_nodal_data(Job& job, NodeCoordinates& nodes, std::span<std::int32_t> table, std::span<std::int32_t> order,
                    std::span<std::int32_t> values, int option, int dof_per_node) {
    const int node_count = static_cast<int>(values.size());
    Listing& listing = job.listing;
    CodeTable codes(table, node_count);

    node_table_heading(listing, "DATI NODALI ASSEGNATI");
    int previous = 0;
    for (;;) {
        const NodeCard c = read_node_card(job.cards);
        check_node_card(c, previous, node_count, dof_per_node);
        const int n = c.node;
        nodes.x[n - 1] = c.x;
        nodes.y[n - 1] = c.y;
        nodes.z[n - 1] = c.z;
        nodes.t[n - 1] = c.t;
        if (option == order_by_card_values && c.kn > 0) values[n - 1] = c.kn;
        for (int k = 0; k < dof_per_node; ++k) codes(n, k) = c.codes[k];
        listing.list_line(node_card_line(n, c.codes, c.x, c.y, c.z, c.t, c.kn), 0, style_black);

        if (previous != 0) {
            for (int k = 0; k < dof_per_node; ++k)
                if (codes(n, k) == free_code && codes(previous, k) == carried_code) codes(n, k) = carried_code;
            if (option != order_by_card_values && c.kn != 0)
                generate_nodes(codes, nodes, previous, n, c.kn, dof_per_node);
        }
        previous = n;
        if (n == node_count) break;
    }
    check_links(codes, node_count, dof_per_node);
    // Without renumbering a node's order value is its number, unless option -1 gave it a KN.
    if (option <= 0)
        for (int n = 1; n <= node_count; ++n)
            if (values[n - 1] == 0) values[n - 1] = n;

    if (option == 0 || option > 1) {
        listing.page_check(0);
        node_table_heading(listing, "DATI NODALI GENERATI");
        for (int n = 1; n <= node_count; ++n) {
            std::array<std::int32_t, 6> shown{1, 1, 1, 1, 1, 1};
            for (int k = 0; k < dof_per_node; ++k) shown[k] = codes(n, k);
            const std::size_t i = n - 1;
            listing.list_line(node_card_line(n, shown, nodes.x[i], nodes.y[i], nodes.z[i], nodes.t[i], 0), 0,
                              style_black);
        }
    }

    const std::vector<std::int32_t> sorted = sort_index(values);
    std::copy(sorted.begin(), sorted.end(), order.begin());
    int equation_count = 0;
    for (const std::int32_t n : sorted) {
        for (int k = 0; k < dof_per_node; ++k) {
            std::int32_t& entry = codes(n, k);
            const std::int32_t code = entry == carried_code ? restrained_code : entry;
            if (code == free_code)
                entry = ++equation_count;
            else if (code == restrained_code)
                entry = 0;
            else if (code > 1)
                entry = -code;
            else
                entry = code - coupled_node_offset;
        }
    }

    listing.page_check(0);
    listing.list_line("NUMERI DI EQUAZIONE", 0, style_blue);
    skip_lines(listing, 2);
    listing.list_line("   Nodo      X       Y       Z      XX      YY      ZZ    NOPT", 0, style_dark_blue);
    skip_lines(listing, 1);
    for (int n = 1; n <= node_count; ++n) {
        ReportLine line;
        line << field_i(n, 7);
        for (int k = 0; k < freedoms; ++k) line << (k < dof_per_node ? equation_field(codes(n, k)) : equation_field(1));
        line << field_i(values[n - 1], 7);
        listing.list_line(line.text(), 0, style_black);
    }
    return equation_count;
}

}  // namespace klt
