// The error codes of SHELL groups, named once for the cards, the material law and the element.
#pragma once

namespace klt {

enum ShellError : int {
    shell_group_card = 54,
    shell_allocation = 55,
    shell_material_card = 56,
    shell_material_error = 57,  // temperature card, rows out of order, no plane-stress stiffness
    shell_element_card = 58,
    shell_geometry_error = 59,  // degenerate element or sub-triangle
    shell_pressure_card = 76,
    shell_load_table_card = 77,
};

}  // namespace klt
