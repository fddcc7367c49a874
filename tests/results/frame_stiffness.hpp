// Reference stiffness of a slender prismatic space frame member, for hand-built beam records.
#pragma once
#include <array>

namespace klt::test {

// 12 x 12 in the member's own axes, by columns: EI2 bends in the 1-3 plane, EI3 in the 1-2 plane.
inline std::array<double, 144> frame_stiffness(double ea, double gj, double ei2, double ei3, double l) {
    std::array<double, 144> k{};
    auto set = [&k](int i, int j, double v) { k[j * 12 + i] = v, k[i * 12 + j] = v; };
    set(0, 0, ea / l), set(6, 6, ea / l), set(0, 6, -ea / l);
    set(3, 3, gj / l), set(9, 9, gj / l), set(3, 9, -gj / l);
    const double a = 12 * ei3 / (l * l * l), b = 6 * ei3 / (l * l);
    set(1, 1, a), set(7, 7, a), set(1, 7, -a), set(1, 5, b), set(1, 11, b), set(5, 7, -b), set(7, 11, -b);
    set(5, 5, 4 * ei3 / l), set(11, 11, 4 * ei3 / l), set(5, 11, 2 * ei3 / l);
    const double c = 12 * ei2 / (l * l * l), d = 6 * ei2 / (l * l);
    set(2, 2, c), set(8, 8, c), set(2, 8, -c), set(2, 4, -d), set(2, 10, -d), set(4, 8, d), set(8, 10, d);
    set(4, 4, 4 * ei2 / l), set(10, 10, 4 * ei2 / l), set(4, 10, 2 * ei2 / l);
    return k;
}

}  // namespace klt::test
