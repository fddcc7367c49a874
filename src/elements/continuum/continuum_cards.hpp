// The card blocks every PLANE, SHELL and SOLID group shares: materials, pressures, multipliers, load table, elements.
#pragma once
#include <array>

namespace klt {

// Per load set A..H: accelerations along global X, Y, Z (multiples of the weight), the temperature
// change multiplier, the pressure multiplier (always 1) and the angular velocity about global Z.
struct GlobalLoadMultipliers {
    std::array<std::array<double, 8>, 3> acceleration{};
    std::array<double, 8> temperature{};
    std::array<double, 8> pressure{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, 8> angular_velocity{};
};

}  // namespace klt
