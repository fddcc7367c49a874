// Nodal load and mass cards: their sums per node, the transfer to masters and partners, and the
// load columns and mass diagonal of the equation blocks.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/control_file.hpp"
#include "job/linked_mass_terms.hpp"
#include "numeric/rigid_offsets.hpp"
#include "solver/equation_block.hpp"

namespace klt {

class CardReader;
class Listing;
class RecordFile;

inline constexpr int coupled_base = 1000000000;  // ID = -(k + this): coupled to node k

// The node records of the job control file that the loads need.
struct NodeTables {
    int node_count = 0;
    std::vector<std::int32_t> order;      // node at each position (1-based values)
    std::vector<std::int32_t> position;   // position of each node
    std::vector<std::int32_t> equations;  // ID(n, d) at (d - 1) * N + n - 1
    std::vector<double> x, y, z;

    std::int32_t equation(int node, int dof) const {  // node 1..N, dof 1..6
        return equations[std::size_t(dof - 1) * node_count + node - 1];
    }
    NodeTableView view() const { return {node_count, equations, x, y, z}; }
    // Reads the node order record, the two halves of the equation table and X, Y, Z; throws
    // IoError when they contradict one another or the node count.
    static NodeTables read(RecordFile& file, int node_count, int equation_count);
};

// Load case 0 carries the masses and rotary inertias of the six freedoms.
struct NodalLoadCard {
    int node = 0;
    int load_case = 0;
    std::array<double, 6> values{};
};

// One record of the sums: node position, load case (0 masses), the six freedom values.
struct NodalLoadRecord {
    int position = 0;
    int load_case = 0;
    std::array<double, 6> values{};
};

struct NodalLoadSums {
    std::vector<NodalLoadRecord> records;
    LinkedMassTerms linked;  // of the masses that ties move to masters
};

// Reads and lists the cards up to the one whose node is below 1. Error 6 for an unreadable card,
// the end of the input, a node above node_count or a load case outside 0..load_case_count.
std::vector<NodalLoadCard> read_nodal_load_cards(CardReader& cards, Listing& listing, int node_count,
                                                 int load_case_count);

// Sums the cards per node and load case, moves values of tied and coupled freedoms onto their
// master or partner (tied translations add lever moments), and returns the non-zero sums ordered
// by node position, masses first, then the load cases ascending, with what the rigid links of the
// masses moved to masters put beside the mass diagonal.
NodalLoadSums sum_nodal_loads(std::span<const NodalLoadCard> cards, const NodeTables& nodes, int load_case_count);

// The static loads of the sums that stay on freedoms without an equation, by node position.
std::vector<HeldNodalLoad> held_nodal_loads(std::span<const NodalLoadRecord> records, const NodeTables& nodes);

// Puts the sums on their equations: the blocks' load columns and `masses` (NEQB per block), which
// must start cleared.
void build_load_blocks(std::span<const NodalLoadRecord> records, const NodeTables& nodes,
                       std::span<EquationBlock> blocks, std::span<double> masses);

}  // namespace klt
