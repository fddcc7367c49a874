// The tower job of the whole-job benchmark: a 3-D truss tower on a square plan, base held.
#pragma once
#include <string>

namespace klt::bench {

struct TowerSize {
    int side = 5;      // nodes along each side of a level
    int levels = 150;  // storeys above the base
    int modes = 0;     // natural frequencies wanted: 0 for the static job alone
};

int tower_node_count(TowerSize size);
int tower_member_count(TowerSize size);

// INPUT, one TRUSS group, SOLVE with one load case (self weight plus a wind load at the top),
// EIGEN when modes are wanted (the members' own masses), and STRES. Three freedoms per node; each storey has verticals, level edges, one plan diagonal
// per cell and one face diagonal per vertical panel, so the half band is 3 (side^2 + side) + 3.
std::string tower_deck(TowerSize size);

}  // namespace klt::bench
