// Small meshes of formed plane elements assembled densely and solved, for checking the element alone.
#pragma once
#include "elements/continuum/plane_element.hpp"

#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace klt::test {

// A dense model over `freedoms` global freedoms; an element is added with the global freedom of
// each of its positions.
class DenseModel {
public:
    explicit DenseModel(int freedoms)
        : n_(freedoms), k_(static_cast<std::size_t>(freedoms) * freedoms), f_(freedoms), fixed_(freedoms) {}

    void add(const FormedPlaneElement& e, std::span<const int> global, int set = -1) {
        const int nd = e.freedoms;
        for (int j = 0; j < nd; ++j) {
            for (int i = 0; i < nd; ++i) k(global[i], global[j]) += e.stiffness[i + 12 * j];
            if (set >= 0) f_[global[j]] += e.loads[j + 12 * set];
        }
    }
    double& k(int i, int j) { return k_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n_]; }
    double& load(int i) { return f_[i]; }
    void fix(int i, double value = 0) { fixed_[i] = {true, value}; }

    // Gaussian elimination with partial pivoting over the free freedoms.
    std::vector<double> solve() const {
        std::vector<int> free;
        std::vector<double> u(n_);
        for (int i = 0; i < n_; ++i) {
            if (fixed_[i].first)
                u[i] = fixed_[i].second;
            else
                free.push_back(i);
        }
        const int m = static_cast<int>(free.size());
        std::vector<double> a(static_cast<std::size_t>(m) * m), rhs(m);
        for (int r = 0; r < m; ++r) {
            rhs[r] = f_[free[r]];
            for (int c = 0; c < n_; ++c)
                if (fixed_[c].first) rhs[r] -= kk(free[r], c) * fixed_[c].second;
            for (int c = 0; c < m; ++c) a[r + c * m] = kk(free[r], free[c]);
        }
        for (int c = 0; c < m; ++c) {
            int p = c;
            for (int r = c + 1; r < m; ++r)
                if (std::abs(a[r + c * m]) > std::abs(a[p + c * m])) p = r;
            for (int j = 0; j < m; ++j) std::swap(a[c + j * m], a[p + j * m]);
            std::swap(rhs[c], rhs[p]);
            for (int r = c + 1; r < m; ++r) {
                const double f = a[r + c * m] / a[c + c * m];
                for (int j = c; j < m; ++j) a[r + j * m] -= f * a[c + j * m];
                rhs[r] -= f * rhs[c];
            }
        }
        for (int c = m - 1; c >= 0; --c) {
            double s = rhs[c];
            for (int j = c + 1; j < m; ++j) s -= a[c + j * m] * rhs[j];
            rhs[c] = s / a[c + c * m];
        }
        for (int r = 0; r < m; ++r) u[free[r]] = rhs[r];
        return u;
    }

private:
    double kk(int i, int j) const { return k_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n_]; }
    int n_;
    std::vector<double> k_, f_;
    std::vector<std::pair<bool, double>> fixed_;
};

// A mesh in the Y-Z plane, two freedoms per node: Y of node n at 2n, Z at 2n + 1.
struct PlaneMesh {
    std::vector<std::array<double, 2>> nodes;  // (Y, Z)
    std::vector<std::array<int, 4>> elements;  // I, J, K, L, 0-based

    PlaneElementInput input(int element, const PlaneElementInput& base) const {
        PlaneElementInput in = base;
        const auto& e = elements[element];
        for (int i = 0; i < 4; ++i) in.nodes[i] = {0, nodes[e[i]][0], nodes[e[i]][1]};
        in.triangle = e[2] == e[3];
        return in;
    }
    std::array<int, 8> freedoms(int element) const {
        const auto& e = elements[element];
        return {2 * e[0], 2 * e[1], 2 * e[2], 2 * e[3], 2 * e[0] + 1, 2 * e[1] + 1, 2 * e[2] + 1, 2 * e[3] + 1};
    }
};

// Recovery rows times the element displacements, plus the load-set terms of `set` (when >= 0).
inline std::array<double, 20> element_stresses(const FormedPlaneElement& e, std::span<const int> global,
                                               const std::vector<double>& u, int set = -1) {
    std::array<double, 20> s{};
    for (int r = 0; r < 20; ++r) {
        if (set >= 0) s[r] = e.load_set_terms[r + 20 * set];
        for (int j = 0; j < e.freedoms; ++j) s[r] += e.recovery[r + 20 * j] * u[global[j]];
    }
    return s;
}

// A structured mesh of nx x nz quadrilaterals; corner(i, k) gives the node at column i, row k.
template <class Corner>
PlaneMesh structured_mesh(int nx, int nz, Corner corner) {
    PlaneMesh m;
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i) m.nodes.push_back(corner(i, k));
    const auto at = [&](int i, int k) { return k * (nx + 1) + i; };
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) m.elements.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1)});
    return m;
}

}  // namespace klt::test
