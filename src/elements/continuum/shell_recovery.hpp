// Lumped volume shares, pressure areas and stress-recovery matrices of a shell element.
#pragma once
#include <array>

#include "elements/continuum/shell_element.hpp"

namespace klt {

struct ShellMassAndRecovery {
    std::array<double, 24> volume{};       // six per corner: the translations share, rotations 0
    std::array<Vec3, 4> normal_area{};     // per corner: unit normal times its share of the area
    std::array<double, 6 * 24> centre{};   // S(r, j) at r + 6 j: membrane stresses, then moments
    std::array<double, 4 * 6 * 24> corner{};  // C(c, r, j) at c + 4 (r + 6 j), the whole matrix of corner c
};

// Volume shares times `factor`, normal-area vectors and the recovery rows of the kept freedoms
// (element axes): the sub-triangles' vertex values, the centre node eliminated with the
// stiffness factors, averaged to the centroid and extrapolated to the corners. Needs the element's
// form_stiffness first.
ShellMassAndRecovery shell_mass_and_recovery(const ShellElement& element, double factor);

}  // namespace klt
