// Node renumbering by the Cuthill-McKee rule over the connectivity read ahead of INPUT.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace klt {

class Listing;

// Element type codes as the group control card gives them.
constexpr int bound_element_type = 7;

// Node positions an element of the type takes in its group (0 where there is no node).
int connectivity_slot_width(int element_type);

// One group of the connectivity: links (type 2) or an element group, in store order.
struct ConnectivityGroup {
    int type = 0;
    std::vector<std::int32_t> nodes;  // element k at [k * width, (k + 1) * width)

    int width() const { return connectivity_slot_width(type); }
    int element_count() const { return static_cast<int>(nodes.size()) / width(); }
    std::span<const std::int32_t> slot(int k) const {
        return std::span(nodes).subspan(static_cast<std::size_t>(k) * width(), width());
    }
};

// The nodes of element k: triangles (third = fourth) keep three, wedges (third = fourth and
// seventh = eighth) six; nodes outside 1..node_count are dropped.
void element_nodes(const ConnectivityGroup& group, int k, int node_count, std::vector<std::int32_t>& out);

struct Renumbering {
    std::vector<std::int32_t> order_values;  // per node 1..node_count (index 0 is node 1)
    bool accepted = false;                   // false: the nodes keep their own numbers
    int span_before = 0;                     // largest node-number difference within an element
    int span_after = 0;
};

// Numbers each connected component from its best low-degree root and keeps the new numbers only
// when they narrow both the graph bandwidth and the element spans.
Renumbering renumber_cuthill_mckee(std::span<const ConnectivityGroup> groups, int node_count);

// The report section: title and the spans; `option` becomes 0 when the numbering was rejected.
void list_renumbering(Listing& listing, const Renumbering& result);

}  // namespace klt
