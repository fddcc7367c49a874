// Small dense helpers for the line element tests: a packed triangle unpacked, a system solved.
#pragma once

#include <array>
#include <vector>

#include "elements/line/beam_element.hpp"

namespace klt::test {

using Full = std::array<std::array<double, 12>, 12>;

inline Full unpack(const std::array<double, 78>& packed)
{
    Full k{};
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i <= j; ++i) k[i][j] = k[j][i] = packed[packed_upper_index(i, j)];
    return k;
}

// Dense Gaussian elimination for the small test systems.
inline std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const std::size_t n = b.size();
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t i = p + 1; i < n; ++i) {
            const double f = a[i][p] / a[p][p];
            for (std::size_t j = p; j < n; ++j) a[i][j] -= f * a[p][j];
            b[i] -= f * b[p];
        }
    std::vector<double> x(n);
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

}  // namespace klt::test
