// Node result files (six values per node and case, direct records) and the node data they are
// built from: the node equation table, coordinates and numbering order.
#pragma once
#include "common/work_units.hpp"
#include "platform/record_file.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace klt {

struct ModalDataBlock;

using NodeValues = std::array<double, 6>;  // X, Y, Z, then about X, Y, Z
constexpr std::int64_t node_record_bytes = 48;
constexpr int static_results_unit = work_unit::static_results;  // <job>.002
constexpr int modal_results_unit = work_unit::modal_results;    // <job>.007
constexpr std::int32_t coupled_node_base = 1000000000;

// Record of a node for a case: (case - 1) * node_count + node, in 64 bits.
inline std::int64_t node_record_number(int node, std::int64_t case_number, int node_count) {
    return (case_number - 1) * node_count + node;
}
NodeValues read_node_record(RecordFile& file, int node, std::int64_t case_number, int node_count);
void write_node_record(RecordFile& file, int node, std::int64_t case_number, int node_count,
                       const NodeValues& values);

// Records 4 to 9 of the job control file.
struct NodeModel {
    int node_count = 0;
    std::vector<std::int32_t> order;      // node numbers in the order their equations were numbered
    std::vector<std::int32_t> equations;  // freedom by freedom: all nodes of freedom 1, then 2, ...
    std::vector<double> x, y, z;

    // 0 restrained, > 0 equation, -L tied to master L, -(L + 1000000000) coupled to node L.
    std::int32_t equation(int node, int freedom) const {
        return equations[static_cast<std::size_t>(freedom - 1) * node_count + (node - 1)];
    }
    bool has_links() const;
};

// Reads records 4 to 9 from a job control file standing after record 3; node numbers or equations
// outside the counts are an IoError.
NodeModel read_node_model(RecordFile& control, int node_count, int equation_count);

// One freedom of a slave node from its master (master_node 0 for a coupled freedom): the master's
// translation plus its rotation crossed with the offset from master to slave; rotations copied.
void rigid_link_displacement(NodeValues& slave, const NodeValues& master, const NodeModel& nodes, int node,
                             int master_node, int freedom);

// Lays the solution blocks of `in` (block_count records of block_size x cases values, a column per
// case or mode) out as node records on `out`. With `modes`, a mode flagged "N" gets no record and
// the others are scaled by their mode factor. Returns the number of cases or modes written.
int distribute_solution(RecordFile& in, RecordFile& out, const NodeModel& nodes, int block_size,
                        int block_count, int cases, const ModalDataBlock* modes);

// Sets the tied and coupled freedoms of every node from their other node, for cases 1..written.
// Nodes go in number order, so a master that is itself tied lends its value as it stands then.
void apply_node_links(RecordFile& file, const NodeModel& nodes, int written);

}  // namespace klt
