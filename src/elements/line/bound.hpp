// BOUND element groups: one-node translational and rotational springs with imposed displacements.
#pragma once
#include "elements/element_frame.hpp"
#include "numeric/geometry.hpp"

namespace klt {

enum BoundError : int {
    bound_group_card = 9,
    bound_spring_node = 11,
    bound_direction_code = 12,
    bound_direction_node = 13,
    bound_negative_stiffness = 18,
    bound_zero_direction = 19,
    bound_allocation = 71,
};

constexpr double bound_default_stiffness = 1.0e10;

// The spring direction before normalising, from the direction code NI and the values CX, CY, CZ
// of a card at node `node` (codes and node numbers already checked): NI 0 the vector itself,
// -1..-6 the axes +X..-Z, NI > 0 towards node NI, or with a nonzero NI CX CY CZ the cross
// product (P(NA) - P(NI)) x (P(NC) - P(NB)) of the truncated node numbers NA, NB, NC.
Vec3 bound_direction(const NodeData& nodes, int node, int code, const Vec3& c);

// One BOUND group after its control card; extras.integer is the reaction switch F.
void bound_group(ElementGroup& group);

void check_bound_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

inline constexpr ElementModuleSpec bound_module{.keyword = "BOUND",
                                                .status_text = "Bound",
                                                .element_type = 7,
                                                .card_words = 2,
                                                .extras = CardExtras::integer,
                                                .card_error = bound_group_card,
                                                .allocation_error = bound_allocation,
                                                .reads_temperatures = false,
                                                .check_card = &check_bound_card,
                                                .worker = &bound_group};

void run_bound_module(Job& job);

}  // namespace klt
