// Nodal load and mass cards: their sums per node, the transfer to masters and partners, and the
// load columns and mass diagonal of the equation blocks.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/control_file.hpp"
#include "job/carried_masses.hpp"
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

// Two rotations of a master (4..6) and the term of the rigid-link mass matrix that couples them.
struct RotationCoupling {
    int first = 0, second = 0;
    double term = 0.0;
};

// A master whose rigid-link mass matrix couples two of its freedoms that are equations: the mass
// diagonal keeps m on the translations and m c^2 on the rotations of what is carried to it, and
// drops the rest.
struct EccentricMasses {
    int master = 0;
    // A translation coupled to a rotation: the centre less the master along each axis a, of the
    // translations other than a whose coupling is dropped (the master's own mass on them at lever
    // 0), the centre of largest magnitude. A mass has no lever along its own direction.
    bool off_centre = false;
    std::array<double, 3> offset{};
    std::vector<RotationCoupling> products;  // pairs ascending
};

struct NodalLoadSums {
    std::vector<NodalLoadRecord> records;
    std::vector<EccentricMasses> eccentric;  // by ascending master node
};

// Reads and lists the cards up to the one whose node is below 1. Error 6 for an unreadable card,
// the end of the input, a node above node_count or a load case outside 0..load_case_count.
std::vector<NodalLoadCard> read_nodal_load_cards(CardReader& cards, Listing& listing, int node_count,
                                                 int load_case_count);

// Sums the cards per node and load case, moves values of tied and coupled freedoms onto their
// master or partner (tied translations add lever moments), and returns the non-zero sums ordered
// by node position, masses first, then the load cases ascending, with the masters whose
// rigid-link mass matrix, of the mass cards and of `element_masses` together, has couplings that
// the diagonal drops.
NodalLoadSums sum_nodal_loads(std::span<const NodalLoadCard> cards, const NodeTables& nodes, int load_case_count,
                              const CarriedMasses& element_masses = {});

// The static loads of the sums that stay on freedoms without an equation, by node position.
std::vector<HeldNodalLoad> held_nodal_loads(std::span<const NodalLoadRecord> records, const NodeTables& nodes);

// Puts the sums on their equations: the blocks' load columns and `masses` (NEQB per block), which
// must start cleared.
void build_load_blocks(std::span<const NodalLoadRecord> records, const NodeTables& nodes,
                       std::span<EquationBlock> blocks, std::span<double> masses);

}  // namespace klt
