// Node result files (six values per node and case, direct records) and the node data they are
// built from: the node equation table, coordinates and numbering order.
#include "results/node_records.hpp"

#include "results/modal_values.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace klt {

// Moves nodal values between block-wise solution records and a direct file addressed by node and
// case. read_node_model supplies the checked node order, equation table and coordinates;
// distribute_solution walks that order and turns equations into node records, leaving restrained
// and linked freedoms at zero; apply_node_links then rereads those records and fills the linked
// freedoms through rigid_link_displacement. The count returned by the distribution is the case
// range for the links, so the steps run in that order. With 100 nodes, node 7 of case 3 is record
// 2 * 100 + 7 = 207.
NodeValues read_node_record(RecordFile& file, int node, std::int64_t case_number, int node_count) {
    std::array<std::byte, node_record_bytes> bytes{};
    file.read_direct(node_record_number(node, case_number, node_count), bytes);
    NodeValues values{};
    for (std::size_t k = 0; k < 6; ++k) values[k] = get_f64(bytes.data() + 8 * k);
    return values;
}

// Replaces all six values at once, so a caller changing one freedom has to read the record first,
// as apply_node_links does.
void write_node_record(RecordFile& file, int node, std::int64_t case_number, int node_count,
                       const NodeValues& values) {
    std::array<std::byte, node_record_bytes> bytes{};
    for (std::size_t k = 0; k < 6; ++k) put_f64(bytes.data() + 8 * k, values[k]);
    file.write_direct(node_record_number(node, case_number, node_count), bytes);
}

bool NodeModel::has_links() const {
    return std::ranges::any_of(equations, [](std::int32_t e) { return e < 0; });
}

NodeModel read_node_model(RecordFile& control, int node_count, int equation_count) {
    NodeModel m;
    const auto nn = static_cast<std::size_t>(node_count);
    m.node_count = node_count;
    m.order.resize(nn);
    m.equations.resize(6 * nn);
    m.x.resize(nn);
    m.y.resize(nn);
    m.z.resize(nn);
    read_int_record(control, m.order, node_count);
    // The two records hold three freedoms each and land end to end, which gives the layout
    // NodeModel::equation indexes.
    read_int_record(control, std::span(m.equations).first(3 * nn), 3 * std::int64_t{node_count});
    read_int_record(control, std::span(m.equations).subspan(3 * nn), 3 * std::int64_t{node_count});
    read_real_record(control, m.x, node_count);
    read_real_record(control, m.y, node_count);
    read_real_record(control, m.z, node_count);
    // Every node number and equation taken from the records indexes an array sized by the counts.
    const auto bad = [&](const char* reason) {
        throw IoError(control.path().string(), control.unit(), "lettura", reason);
    };
    for (std::int32_t n : m.order)
        if (n < 1 || n > node_count) bad("ordine dei nodi fuori misura");
    for (std::int32_t id : m.equations) {
        // Widened to 64 bits before negating, since the lowest 32-bit integer has no positive
        // counterpart. Both -5 and -1000000005 give partner 5; -1000000000 gives 0 and is refused.
        const std::int64_t partner = id <= -coupled_node_base ? -std::int64_t{id} - coupled_node_base : -std::int64_t{id};
        const bool ok = id > 0 ? id <= equation_count : id == 0 || (partner >= 1 && partner <= node_count);
        if (!ok) bad("tabella delle equazioni fuori misura");
    }
    return m;
}

void rigid_link_displacement(NodeValues& slave, const NodeValues& master, const NodeModel& nodes, int node,
                             int master_node, int freedom) {
    const int k = freedom - 1;
    // A coupled freedom arrives with master_node 0 and must leave here, before the number is used
    // as a coordinate index.
    if (master_node < 1 || k >= 3) {
        slave[k] = master[k];
        return;
    }
    const auto n = static_cast<std::size_t>(node - 1), l = static_cast<std::size_t>(master_node - 1);
    // Offset from master to slave. A master rotation of 0.01 about Z with an offset of 2 along X
    // adds 0.01 * 2 = 0.02 to the slave's Y.
    const double r[3] = {nodes.x[n] - nodes.x[l], nodes.y[n] - nodes.y[l], nodes.z[n] - nodes.z[l]};
    const double* t = master.data() + 3;
    switch (k) {
        case 0: slave[0] = master[0] + t[1] * r[2] - t[2] * r[1]; break;
        case 1: slave[1] = master[1] - t[0] * r[2] + t[2] * r[0]; break;
        default: slave[2] = master[2] + t[0] * r[1] - t[1] * r[0]; break;
    }
}

int distribute_solution(RecordFile& in, RecordFile& out, const NodeModel& nodes, int block_size,
                        int block_count, int cases, const ModalDataBlock* modes) {
    const auto neqb = static_cast<std::size_t>(block_size);
    const auto k_cases = static_cast<std::size_t>(cases);
    std::vector<double> block(neqb * k_cases);
    std::vector<double> node_values(6 * k_cases);  // freedom f of case k at k * 6 + f
    std::int64_t blocks_read = 0;  // the block in memory holds equations (blocks_read - 1) NEQB + 1 on
    int written = 0;
    for (const std::int32_t n : nodes.order) {
        std::ranges::fill(node_values, 0.0);
        for (int f = 1; f <= 6; ++f) {
            const std::int32_t e = nodes.equation(n, f);
            if (e <= 0) continue;
            // Equations grow along the node order, so the blocks are read once each, in order.
            while (e > blocks_read * block_size && blocks_read < block_count) {
                read_real_record(in, block, static_cast<std::int64_t>(block.size()));
                ++blocks_read;
            }
            // With block_size 100, equation 250 has the loop read up to the third block and gives
            // row 250 - 1 - 200 = 49. Blocks are not read again, so an equation of an earlier
            // block would give a negative row and leave the value at zero.
            const std::int64_t row = e - 1 - (blocks_read - 1) * block_size;
            if (blocks_read == 0 || row < 0 || row >= block_size) continue;  // past the last block: nothing stored
            for (std::size_t k = 0; k < k_cases; ++k) node_values[k * 6 + f - 1] = block[k * neqb + static_cast<std::size_t>(row)];
        }
        // Restarted for each node, as all nodes get the same run of case numbers; an empty order
        // returns 0.
        written = 0;
        for (std::size_t k = 0; k < k_cases; ++k) {
            NodeValues v{};
            std::copy_n(node_values.begin() + static_cast<std::ptrdiff_t>(k * 6), 6, v.begin());
            if (modes) {
                const int mode = static_cast<int>(k) + 1;
                // A skipped mode leaves no gap: with flags Y, N, Y the third mode is written as
                // case 2. Whoever reads the file must count significant modes the same way.
                if (!mode_significant(*modes, mode)) continue;
                for (double& value : v) value = value * modes->mode_factor[mode - 1] + 0.0;  // no negative zeros
            }
            write_node_record(out, n, ++written, nodes.node_count, v);
        }
    }
    return written;
}

void apply_node_links(RecordFile& file, const NodeModel& nodes, int written) {
    const int nn = nodes.node_count;
    for (int j = 1; j <= written; ++j) {
        for (int n = 1; n <= nn; ++n) {
            NodeValues values{}, other{};
            bool read = false, changed = false;
            int other_node = 0;
            for (int f = 1; f <= 6; ++f) {
                const std::int32_t e = nodes.equation(n, f);
                if (e >= 0) continue;
                if (!read) {
                    values = read_node_record(file, n, j, nn);
                    read = true;
                }
                int l = -e, master = l;
                // For -1000000005, l becomes 5 and master 0, which makes rigid_link_displacement
                // copy the value without an offset term.
                if (l > coupled_node_base - 1) {
                    l -= coupled_node_base;
                    master = 0;
                }
                // No checked partner is node 0, so the first link always reads; later freedoms
                // linked to the same node reuse that record.
                if (l != other_node) {
                    other = read_node_record(file, l, j, nn);
                    other_node = l;
                }
                const double before = values[f - 1];
                rigid_link_displacement(values, other, nodes, n, master, f);
                changed = changed || values[f - 1] != before;
            }
            if (changed) write_node_record(file, n, j, nn, values);
        }
    }
}

}  // namespace klt
