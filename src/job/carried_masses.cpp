// Rigid-link mass matrices of the masses carried to masters.
#include "job/carried_masses.hpp"

#include <cmath>

namespace klt {

void LinkedMasses::add_translation(int f, double m, const std::array<double, 3>& lever) {
    // u_f = u_f(master) + sum over rotations r of e(f, r, a) theta_r d_a, a the third axis.
    std::array<double, 6> c{};
    const int t = f - 1;
    c[t] = 1.0;
    const int r1 = (t + 1) % 3, r2 = (t + 2) % 3;
    c[3 + r1] = lever[r2];   // e(t, t+1, t+2) = +1
    c[3 + r2] = -lever[r1];  // e(t, t+2, t+1) = -1
    for (int i = 0; i < 6; ++i) {
        if (c[i] == 0.0) continue;
        size[i] += std::abs(m) * c[i] * c[i];
        for (int j = 0; j < 6; ++j) matrix[i][j] += m * c[i] * c[j];
    }
}

void LinkedMasses::add_diagonal(int f, double m) {
    matrix[f - 1][f - 1] += m;
    size[f - 1] += std::abs(m);
}

void LinkedMasses::add(const LinkedMasses& other) {
    for (int i = 0; i < 6; ++i) {
        size[i] += other.size[i];
        for (int j = 0; j < 6; ++j) matrix[i][j] += other.matrix[i][j];
    }
}

}  // namespace klt
