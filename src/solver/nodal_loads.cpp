// Nodal loads and concentrated masses: cards, sums, transfer and the block load columns.
#include "solver/nodal_loads.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "platform/record_file.hpp"

namespace klt {

namespace {

// Turns nodal load and mass cards into the load columns and the mass diagonal of the equations.
// Cards are read and listed, then summed per node, with the values of tied or coupled freedoms
// moved to the node their table entry names. The sums come out as records keyed by node position,
// which held_nodal_loads and build_load_blocks turn back into node numbers. The equation table
// steers each step: a positive entry is an equation, zero a freedom without one, a negative one
// names another node. The tables must be read first, since later steps index them unchecked.
constexpr int dofs = 6;

using Slot = std::array<double, dofs>;

[[noreturn]] void bad_node_tables(const RecordFile& file, const std::string& reason) {
    throw IoError(file.path().string(), file.unit(), "node records", reason);
}

// The node a tied or coupled freedom hands its values to.
int partner_of(std::int32_t id) { return id < -(coupled_base - 1) ? -id - coupled_base : -id; }
// Ties and couplings share the negative range: -7 is a tie to node 7, -1000000007 a coupling to
// node 7.
bool is_coupled(std::int32_t id) { return id <= -coupled_base; }

void list_heading(Listing& listing) {
    listing.page_check(7);
    listing.list_line("CARICHI NODALI E/O MASSE CONCENTRATE AI NODI", 0, style_blue);
    listing.list_line("", 1, 0);
    listing.list_line("  Nodo Caso" + std::string(12, ' ') + "CARICHI APPLICATI O MASSE (Caso di Car.= 0)", 0,
                      style_dark_blue);
    listing.list_line("   No. Car.    Forza-X    Forza-Y    Forza-Z      Mom-X      Mom-Y      Mom-Z", 0,
                      style_dark_blue);
    listing.list_line("", 1, 0);
}

// The sums of one node: slot c for load case c (1..NLC), slot NLC + 1 for the masses.
struct NodeSums {
    int node = 0;
    // Indexed from 0 in use: load case c sits at c - 1 and the masses at NLC, so 3 load cases give
    // 4 slots with the masses in slots[3].
    std::vector<Slot> slots;
};

}  // namespace

NodeTables NodeTables::read(RecordFile& file, int node_count, int equation_count) {
    NodeTables t;
    const std::size_t n = std::size_t(node_count);
    t.node_count = node_count;
    std::vector<std::int32_t> order(2 * n);
    read_int_record(file, order, std::int64_t(2 * n));
    t.order.assign(order.begin(), order.begin() + n);
    t.position.assign(order.begin() + n, order.end());
    t.equations.resize(6 * n);
    // Each record covers three freedoms for all nodes, 1..3 and then 4..6, which gives the layout
    // that equation() indexes.
    read_int_record(file, std::span(t.equations).first(3 * n), std::int64_t(3 * n));
    read_int_record(file, std::span(t.equations).subspan(3 * n), std::int64_t(3 * n));
    for (auto* column : {&t.x, &t.y, &t.z}) {
        column->resize(n);
        read_real_record(file, *column, std::int64_t(n));
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (t.order[k] < 1 || t.order[k] > node_count || t.position[k] < 1 || t.position[k] > node_count)
            bad_node_tables(file, "node order outside the node count");
    }
    // Partners are range-checked here because the transfer later uses them as plain indices. An
    // entry of exactly -1000000000 resolves to node 0 and is refused.
    for (std::int32_t id : t.equations) {
        const bool ok = id > 0 ? id <= equation_count
                               : id == 0 || (partner_of(id) >= 1 && partner_of(id) <= node_count);
        if (!ok) bad_node_tables(file, "equation table entry outside the model");
    }
    return t;
}

std::vector<NodalLoadCard> read_nodal_load_cards(CardReader& cards, Listing& listing, int node_count,
                                                 int load_case_count) {
    std::vector<NodalLoadCard> list;
    for (;;) {
        NodalLoadCard c;
        cards.next().read(c.node, c.load_case, std::span(c.values));
        // The closing card is neither listed nor returned.
        if (c.node < 1) return list;
        // The heading waits for the first real card, so input without cards lists nothing.
        if (list.empty()) list_heading(listing);
        ReportLine line;
        line << field_i(c.node, 6) << field_i(c.load_case, 5);
        for (double v : c.values) line << field_e(v, 11, 3, 'D');
        listing.list_line(line, 0, style_black);
        // Such a card would land outside the sums; it is listed first so the report shows it.
        if (c.node > node_count || c.load_case < 0 || c.load_case > load_case_count)
            report_solver_error(unreadable_card);
        list.push_back(c);
    }
}

// Three passes: add the cards into slots and enter the nodes that values may move to, move the
// values in list order, then sort by position and drop slots that are all zero.
NodalLoadSums sum_nodal_loads(std::span<const NodalLoadCard> cards, const NodeTables& nodes, int load_case_count) {
    const int nlc = load_case_count;
    const int mass_slot = nlc;  // 0-based slot of load case 0
    std::vector<NodeSums> list;  // in order of first appearance
    // Index into `list` by node number, -1 while the node has no entry; element 0 stays unused.
    std::vector<int> listed(std::size_t(nodes.node_count) + 1, -1);
    auto entry_of = [&](int node) -> NodeSums& {
        if (listed[node] < 0) {
            listed[node] = int(list.size());
            list.push_back({node, std::vector<Slot>(std::size_t(nlc) + 1, Slot{})});
        }
        return list[listed[node]];
    };

    for (const NodalLoadCard& c : cards) {
        const int slot = c.load_case == 0 ? mass_slot : c.load_case - 1;
        entry_of(c.node);
        for (int d = 0; d < dofs; ++d) {
            const double v = c.values[d];
            if (v == 0.0) continue;
            // Looked up afresh for each freedom: entering a partner below can reallocate `list`
            // and would leave an earlier reference dangling.
            list[listed[c.node]].slots[slot][d] += v;
            const std::int32_t id = nodes.equation(c.node, d + 1);
            if (id < 0) entry_of(partner_of(id));
        }
    }

    NodalLoadSums sums;
    const NodeTableView view = nodes.view();
    std::array<LinkEntry, 5> row;

    // Transfer in list order; a partner that is itself tied passes its values on when its own
    // turn comes, so values move one step per entry.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int s = list[i].node;
        // Values are taken out of a copy, written back after the sixth freedom, while `master`
        // points into the list itself. No entry is added during this loop, so that reference stays
        // valid.
        std::vector<Slot> own = list[i].slots;
        for (int d = 1; d <= dofs; ++d) {
            const std::int32_t id = nodes.equation(s, d);
            if (id >= 0) continue;
            const int k = partner_of(id);
            if (listed[k] < 0) continue;
            std::vector<Slot>& master = list[listed[k]].slots;
            // Only tied translations have a lever arm; tied rotations and coupled freedoms pass
            // their value on unchanged.
            const bool tied = !is_coupled(id) && d <= 3;
            // Rotations that a force along d produces about the master, with their levers.
            int rot1 = 0, rot2 = 0;
            double lever1 = 0.0, lever2 = 0.0;
            const std::array<double, 3> lever{nodes.x[s - 1] - nodes.x[k - 1], nodes.y[s - 1] - nodes.y[k - 1],
                                              nodes.z[s - 1] - nodes.z[k - 1]};
            if (tied) {
                const auto [dx, dy, dz] = lever;
                // The moment is lever times force: a load of 10 along freedom 1 with dy = 2 and dz
                // = 3 adds 30 to freedom 5 and -20 to freedom 6.
                switch (d) {
                    case 1: rot1 = 5, lever1 = dz, rot2 = 6, lever2 = -dy; break;
                    case 2: rot1 = 6, lever1 = dx, rot2 = 4, lever2 = -dz; break;
                    default: rot1 = 4, lever1 = dy, rot2 = 5, lever2 = -dx; break;
                }
            }
            for (int slot = 0; slot <= nlc; ++slot) {
                const double v = own[slot][d - 1];
                if (v == 0.0) continue;
                master[slot][d - 1] += v;
                if (tied) {
                    if (slot == mass_slot) {
                        // A mass adds inertia with the lever squared, so the sign drops out: a
                        // mass of 10 with levers 3 and -2 adds 90 and 40.
                        master[slot][rot1 - 1] += lever1 * lever1 * v;
                        master[slot][rot2 - 1] += lever2 * lever2 * v;
                        const int count = linked_mass_row(view, s, d, Vec3{}, false, row);
                        // The row buffer is reused for each mass, so just the entries counted for
                        // this one are handed over.
                        sums.linked.add(v, std::span(row).first(std::size_t(count)));
                    } else {
                        master[slot][rot1 - 1] += lever1 * v;
                        master[slot][rot2 - 1] += lever2 * v;
                    }
                }
                // Cleared once moved, or the value would count on both nodes.
                own[slot][d - 1] = 0.0;
            }
        }
        list[i].slots = std::move(own);
    }

    // Sorting moves the entries, so the indices in `listed` no longer hold from here on.
    std::ranges::sort(list, {}, [&](const NodeSums& e) { return nodes.position[e.node - 1]; });
    std::vector<NodalLoadRecord>& records = sums.records;
    auto any = [](const Slot& s) { return std::ranges::any_of(s, [](double v) { return v != 0.0; }); };
    for (const NodeSums& e : list) {
        const int p = nodes.position[e.node - 1];
        if (any(e.slots[mass_slot])) records.push_back({p, 0, e.slots[mass_slot]});
        for (int c = 1; c <= nlc; ++c)
            if (any(e.slots[c - 1])) records.push_back({p, c, e.slots[c - 1]});
    }
    return sums;
}

std::vector<HeldNodalLoad> held_nodal_loads(std::span<const NodalLoadRecord> records, const NodeTables& nodes) {
    std::vector<HeldNodalLoad> held;
    for (const NodalLoadRecord& rec : records) {
        // Masses, load case 0, are no support loads.
        if (rec.load_case < 1) continue;
        HeldNodalLoad h{.node = nodes.order[rec.position - 1], .load_case = rec.load_case};
        bool any = false;
        for (int d = 1; d <= dofs; ++d) {
            // A tied or coupled freedom passed its value on; what stays on a held one is the support's.
            if (nodes.equation(h.node, d) != 0 || rec.values[d - 1] == 0.0) continue;
            h.values[d - 1] = rec.values[d - 1];
            any = true;
        }
        if (any) held.push_back(h);
    }
    return held;
}

void build_load_blocks(std::span<const NodalLoadRecord> records, const NodeTables& nodes,
                       std::span<EquationBlock> blocks, std::span<double> masses) {
    // Without a block there is no NEQB to divide by; `masses` is left untouched.
    if (blocks.empty()) return;
    const int neqb = blocks.front().shape().rows;
    for (const NodalLoadRecord& rec : records) {
        const int node = nodes.order[rec.position - 1];
        for (int d = 1; d <= dofs; ++d) {
            const std::int32_t e = nodes.equation(node, d);
            if (e < 1) continue;
            // Equations fill the blocks in order, all taken to have the first block's row count:
            // with NEQB = 4, equation 6 falls in block 1, row 1, both counted from 0.
            const int b = (e - 1) / neqb;
            const int r = (e - 1) % neqb;
            // Values are set, not added, which relies on each equation belonging to one freedom
            // and each node and load case having one record.
            if (rec.load_case == 0)
                masses[std::size_t(e) - 1] = rec.values[d - 1];
            else
                blocks[b].view().load(r, rec.load_case - 1) = rec.values[d - 1];
        }
    }
}

}  // namespace klt
