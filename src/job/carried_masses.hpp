// The masses carried to master nodes through rigid links, kept per master as the full rigid-link
// mass matrix: the mass diagonal keeps only its diagonal, and SOLVE warns of what that drops.
#pragma once
#include <array>
#include <map>

namespace klt {

// C' m C of the masses carried to one master, over its freedoms 1..6 (index 0..5). A mass m along
// translation f at lever d (tied node less master) moves as u_f + (rotation x d)_f: its row c has
// 1 on f and the lever components on the two rotations it reaches.
struct LinkedMasses {
    std::array<std::array<double, 6>, 6> matrix{};
    std::array<double, 6> size{};  // the diagonal with |m|, the scale of what is negligible

    // f 1..3; lever = position of the tied node less the master's.
    void add_translation(int f, double m, const std::array<double, 3>& lever);
    // f 1..6, at the master itself or on a rotation that follows it: the diagonal only.
    void add_diagonal(int f, double m);
};

// By master node, in ascending order.
using CarriedMasses = std::map<int, LinkedMasses>;

}  // namespace klt
