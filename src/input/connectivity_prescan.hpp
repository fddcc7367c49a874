// The point where the node-order option asks for an order of the nodes.
#pragma once
#include <cstdint>
#include <span>

namespace klt {

struct Job;

enum PrescanError : int { prescan_group_card = 70 };  // element type outside 1..7 or no elements

// Called when the node-order option is positive, with the input standing at the first node card
// and `work` holding eight node_count-long slices. On return the first slice holds each node's
// order value and the input stands at the first node card again; `option` becomes 0 when the
// nodes are to keep their own order. A card fault is listed with its line (the INPUT line is 1)
// and raised with the code its module gives it.
void prescan_connectivity(Job& job, std::span<std::int32_t> work, int node_count, int group_count, int& option);

}  // namespace klt
