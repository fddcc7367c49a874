// Node tables of six nodes with six freedoms each, for the tests of what SOLVE gathers at nodes.
#pragma once
#include <vector>

#include "solver/nodal_loads.hpp"

namespace klt::testing {

// Six nodes at the origin, six freedoms each, numbered in node order unless a freedom is set
// otherwise.
inline NodeTables six_nodes()
{
    NodeTables t;
    t.node_count = 6;
    for (int n = 1; n <= 6; ++n) t.order.push_back(n), t.position.push_back(n);
    t.equations.assign(36, 0);
    int e = 0;
    for (int n = 1; n <= 6; ++n)
        for (int d = 1; d <= 6; ++d) t.equations[(d - 1) * 6 + n - 1] = ++e;
    t.x = t.y = t.z = std::vector<double>(6, 0.0);
    return t;
}

// The equation (or tie, coupling, restraint) of one freedom of a node.
inline void set_id(NodeTables& t, int node, int dof, int id) { t.equations[(dof - 1) * t.node_count + node - 1] = id; }

}  // namespace klt::testing
