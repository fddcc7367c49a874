// Material constants of the continuum elements at an element temperature.
#pragma once
#include <array>
#include <span>

namespace klt {

inline constexpr int max_material_constants = 12;

// The constants of one material at one temperature, in the order of its table row; entries past
// the row's constant count are 0.
using MaterialConstants = std::array<double, max_material_constants>;

// Interpolates a material's temperature rows at `temperature`. `rows` holds the material's NT
// rows one after the other, each the row temperature followed by `constant_count` constants
// (10 for plane and shell rows, 12 for solid rows). One row gives its constants at any
// temperature; otherwise the interval is the first row k from 2 on with T(k) >= temperature (the
// last when none), so that temperatures outside the table are extrapolated from the end
// interval. Rows up to k whose temperatures do not rise, or a non-finite temperature where it is
// needed, raise error_code.
MaterialConstants interpolate_material(std::span<const double> rows, int constant_count, double temperature,
                                       int error_code);

}  // namespace klt
