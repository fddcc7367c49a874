// Node cards, node generation, node tables in the report and equation numbering.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.hpp"

namespace klt {

struct Job;

enum InputError : int {
    input_card = 6,             // title, control or node card unreadable, or the input ends early
    input_control_card = 7,     // control card values out of range
    input_allocation = 8,       // the work arrays cannot be had
    input_node_card = 10,       // node number out of range or repeated with a generation step
    input_restraint_code = 17,  // tie or coupling to a node that cannot carry it
};

// Node-order option values with a meaning of their own.
constexpr int order_by_card_values = -1;  // KN is the order value, no generation

// X, Y, Z and T of nodes 1..node_count, node 1 first; zeros until the cards give them.
struct NodeCoordinates {
    ZeroedArray<double> x, y, z, t;

    explicit NodeCoordinates(std::size_t node_count) : x(node_count), y(node_count), z(node_count), t(node_count) {}
    std::size_t size() const { return x.size(); }
};

// One node as a card gives it: six restraint codes, coordinates as 4-byte reals, and KN.
struct NodeCard {
    std::int32_t node = 0;
    std::array<std::int32_t, 6> codes{};
    float x = 0, y = 0, z = 0, t = 0;
    std::int32_t kn = 0;
};

class CardReader;

// The next node card: N, six restraint codes, X, Y, Z, T and KN.
NodeCard read_node_card(CardReader& cards);
// A card's checks in card order (errors 10 and 17); `previous` is the node of the card before.
void check_node_card(const NodeCard& c, int previous, int node_count, int dof_per_node);

// A node line as the two node-data tables print it.
std::string node_card_line(std::int32_t node, std::span<const std::int32_t, 6> codes, double x, double y, double z,
                           double t, std::int32_t kn);
// The node equation table's value as printed: 7 columns and the flag "s" (tied) or "c" (coupled).
std::string equation_field(std::int32_t value);

// Reads the node cards from the next input line on, generates the nodes between cards, prints
// the node tables and numbers the equations. `table` holds six columns of node_count values
// (freedom k of node n at (k - 1) * node_count + n - 1): restraint codes while the cards are
// read, then equation numbers encoded as the node equation table stores them. `order` receives
// the node numbers in numbering order; `values` holds the order values (given on entry when the
// option is positive). The table and the coordinates hold zeros on entry, so nodes that no card or
// generation reaches keep codes 0 and coordinates 0, and only the nodes given cost memory.
// Returns the number of equations.
int read_nodal_data(Job& job, NodeCoordinates& nodes, std::span<std::int32_t> table, std::span<std::int32_t> order,
                    std::span<std::int32_t> values, int option, int dof_per_node);

}  // namespace klt
