// The point where the node-order option asks for an order of the nodes.
#include "input/connectivity_prescan.hpp"

#include <numeric>

namespace klt {

void prescan_connectivity(Job&, std::span<std::int32_t> work, int node_count, int, int&) {
    std::iota(work.begin(), work.begin() + node_count, 1);
}

}  // namespace klt
