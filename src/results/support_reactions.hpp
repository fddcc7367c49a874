// Support reactions: each element's internal force minus its loads at the freedoms without an
// equation, summed per node, stored on the node result files and tabulated.
#pragma once
#include "common/element_records.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace klt {

struct StresRun;
class CaseSelector;

// Adds one element's share to the reactions (6 per node, node n at 6 (n - 1)): at every freedom p
// with a negative DOF code, r = K(p, .) u - sum_s F(p, s) f_s (no load term when `factors` is
// empty), reversed when the element's reaction flag is set. `u` holds the element displacements.
void add_element_reactions(const ElementStiffnessRecord& element, std::span<const double> u,
                           std::span<const double> factors, std::span<double> reactions);

// Reactions of one static load case (`mode` false: factors from its combination table row, less
// the case's nodal loads on freedoms without an equation that some element has, which the
// supports take) or one significant mode (the pass's processed count is its j). Writes them to
// the node result file, marks the nodes that carry any, and prints the table when it is
// selected. `selector` walks the list of option 11 (static) or 12 (modes) across the pass.
void compute_support_reactions(StresRun& run, int number, bool mode, std::span<double> reactions,
                               std::span<std::int32_t> marks, CaseSelector& selector);

// Column heading of the reaction tables.
std::string reaction_table_heading();

}  // namespace klt
