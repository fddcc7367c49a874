// Rigid-link mass matrices of the masses carried to masters.
#include "job/carried_masses.hpp"

#include <cmath>

namespace klt {

void LinkedMasses::add_translation(int f, double m, const std::array<double, 3>& lever) {
    // u_f = u_f(master) + sum over rotations r of e(f, r, a) theta_r d_a, a the third axis: the
    // row has 1 on f, d(f+2) on rotation f+1 and -d(f+1) on rotation f+2 (axes cyclic).
    const int t = f - 1;
    const int r1 = (t + 1) % 3, r2 = (t + 2) % 3;
    const int at[3] = {t, 3 + r1, 3 + r2};
    const double c[3] = {1.0, lever[r2], -lever[r1]};
    for (int i = 0; i < 3; ++i) {
        size[at[i]] += std::abs(m) * c[i] * c[i];
        for (int j = 0; j < 3; ++j) matrix[at[i]][at[j]] += m * c[i] * c[j];
    }
}

void LinkedMasses::add_diagonal(int f, double m) {
    matrix[f - 1][f - 1] += m;
    size[f - 1] += std::abs(m);
}

}  // namespace klt
