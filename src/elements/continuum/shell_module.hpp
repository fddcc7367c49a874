// SHELL element groups: thin flat triangles and quadrilaterals with membrane, bending, in-plane
// rotation and foundation stiffness, pressures, body, centrifugal and thermal loads.
#pragma once
#include <cstdint>
#include <span>

#include "elements/continuum/shell_errors.hpp"
#include "elements/element_frame.hpp"

namespace klt {



// Words: type 6, NEL, NUMMAT, MAXTEMP, rotation flag, NPRESS; then the foundation modulus and the
// interior freedom switch. NUMMAT and MAXTEMP 0 read as 1.
void check_shell_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

// One SHELL group after its control card.
void shell_group(ElementGroup& group);

inline constexpr ElementModuleSpec shell_module{.keyword = "SHELL",
                                                .status_text = "Shell",
                                                .element_type = 6,
                                                .card_words = 6,
                                                .extras = CardExtras::real_and_integer,
                                                .card_error = shell_group_card,
                                                .allocation_error = shell_allocation,
                                                .reads_temperatures = true,
                                                .honours_single_x = true,
                                                .check_card = &check_shell_card,
                                                .worker = &shell_group};

void run_shell_module(Job& job);

}  // namespace klt
