// The measure of what the mass diagonal drops of the rigid links, per set of coupled freedoms.
#include "solver/linked_masses.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "numeric/matrix.hpp"

namespace klt {

namespace {

constexpr double bound_limit = 1e-3;
constexpr double term_tolerance = 1e-6;  // of sqrt(D_i D_j): a smaller term is rounding, not worth a line
// Past this many freedoms a set is measured by its largest row sum, which bounds its eigenvalues.
constexpr int dense_measure_limit = 120;

int find_root(std::vector<int>& parent, int i) {
    while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    return i;
}

// The largest |eigenvalue| of the symmetric a (n x n, column-major); infinite for terms beyond
// the range of the arithmetic, which no bound can be drawn from.
double spectral_radius(std::vector<double>& a, int n) {
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    if (!std::ranges::all_of(a, [](double v) { return std::isfinite(v); })) return unbounded;
    if (n > dense_measure_limit) {
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            double row = 0.0;
            for (int j = 0; j < n; ++j) row += std::abs(a[std::size_t(i + j * n)]);
            largest = std::max(largest, row);
        }
        return largest;
    }
    const std::vector<double> values = symmetric_eigenvalues(a, n);
    const double largest = values.empty() ? 0.0 : std::max(std::abs(values.front()), std::abs(values.back()));
    return std::isfinite(largest) ? largest : unbounded;
}

// Centre and products of the node's own terms (see LinkedMassWarning).
void describe(LinkedMassWarning& w, const LinkedMassTerms::Block& block, const NodeTables& nodes,
              std::span<const double> diagonal) {
    std::array<double, 6> d{};  // carried diagonal of the node's freedoms; 0 without an equation
    for (int f = 1; f <= 6; ++f) {
        const int e = nodes.equation(w.node, f);
        d[std::size_t(f - 1)] = e > 0 ? diagonal[std::size_t(e - 1)] : 0.0;
    }
    const auto worth_a_line = [&](int i, int j) {
        return d[std::size_t(i)] > 0 && d[std::size_t(j)] > 0 &&
               std::abs(block[std::size_t(i)][std::size_t(j)]) > term_tolerance * std::sqrt(d[std::size_t(i)] * d[std::size_t(j)]);
    };
    // Translation t with rotation r has the lever along the third axis a, with the sign of the
    // permutation (t, r, a).
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 3; ++r) {
            if (r == t || !worth_a_line(t, 3 + r)) continue;
            const int a = 3 - t - r;
            const double term = block[std::size_t(t)][std::size_t(3 + r)];
            const double centre = ((r - t + 3) % 3 == 1 ? term : -term) / d[std::size_t(t)];
            if (!std::isfinite(centre)) continue;
            w.off_centre = true;
            if (std::abs(centre) > std::abs(w.offset[std::size_t(a)])) w.offset[std::size_t(a)] = centre;
        }
    for (int i = 3; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            if (worth_a_line(i, j) && std::isfinite(block[std::size_t(i)][std::size_t(j)]))
                w.products.push_back({i + 1, j + 1, block[std::size_t(i)][std::size_t(j)]});
}

}  // namespace

double frequency_bound_below(double epsilon) { return 1 / std::sqrt(1 + epsilon) - 1; }

std::optional<double> frequency_bound_above(double epsilon) {
    // A link that leaves a freedom without mass gives eps = 1 up to rounding: no bound.
    if (epsilon >= 1 - 1e-6) return std::nullopt;
    return 1 / std::sqrt(1 - epsilon) - 1;
}

bool frequencies_may_move(double epsilon) {
    const std::optional<double> above = frequency_bound_above(epsilon);
    return !above || *above > bound_limit;
}

std::vector<LinkedMassWarning> measure_linked_masses(const LinkedMassTerms& terms, const NodeTables& nodes,
                                                     std::span<const double> diagonal) {
    // Every term between two measured freedoms: keys, then the value.
    struct Term {
        int a, b;
        double value;
    };
    std::vector<Term> all;
    const auto measured = [&](int key) {
        const int node = key_node(key);
        if (node < 1 || node > nodes.node_count) return false;
        const int e = nodes.equation(node, key_freedom(key));
        return e > 0 && std::size_t(e) <= diagonal.size() && diagonal[std::size_t(e - 1)] > 0;
    };
    for (const auto& [node, block] : terms.within_nodes())
        for (int i = 0; i < 6; ++i)
            for (int j = i; j < 6; ++j)
                if (block[std::size_t(i)][std::size_t(j)] != 0.0)
                    all.push_back({link_key(node, i + 1), link_key(node, j + 1), block[std::size_t(i)][std::size_t(j)]});
    for (const auto& [pair, value] : terms.across_nodes())
        if (value != 0.0) all.push_back({pair.first, pair.second, value});
    std::erase_if(all, [&](const Term& t) { return !measured(t.a) || !measured(t.b); });

    std::vector<int> keys;
    for (const Term& t : all) keys.insert(keys.end(), {t.a, t.b});
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const auto index = [&keys](int key) { return int(std::ranges::lower_bound(keys, key) - keys.begin()); };

    // Sets of nodes whose freedoms the terms couple, each measured on its own; a node's freedoms
    // stay in one set (its uncoupled parts measure as the largest of them), so each node is
    // warned once.
    std::vector<int> parent(keys.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto join = [&parent](int i, int j) { parent[std::size_t(find_root(parent, i))] = find_root(parent, j); };
    for (const Term& t : all) join(index(t.a), index(t.b));
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (key_node(keys[i]) == key_node(keys[i - 1])) join(int(i), int(i - 1));
    std::map<int, std::vector<int>> sets;  // by root: the member indices, ascending
    for (int i = 0; i < int(keys.size()); ++i) sets[find_root(parent, i)].push_back(i);

    std::vector<bool> is_master(std::size_t(nodes.node_count) + 1, false);
    for (const std::int32_t id : nodes.equations)
        if (id < 0 && id > -coupled_base) is_master[std::size_t(-id)] = true;

    std::vector<LinkedMassWarning> warnings;
    for (const auto& [root, members] : sets) {
        const int n = int(members.size());
        std::vector<int> local(keys.size(), -1);
        for (int k = 0; k < n; ++k) local[std::size_t(members[std::size_t(k)])] = k;
        const auto scale = [&](int key) {
            return std::sqrt(diagonal[std::size_t(nodes.equation(key_node(key), key_freedom(key)) - 1)]);
        };
        // D^-1/2 M D^-1/2 - I: the terms over the square roots of the diagonal.
        std::vector<double> a(std::size_t(n) * std::size_t(n), 0.0);
        for (const Term& t : all) {
            const int i = local[std::size_t(index(t.a))], j = local[std::size_t(index(t.b))];
            if (i < 0) continue;
            const double v = t.value / (scale(t.a) * scale(t.b));
            a[std::size_t(i + j * n)] += v;
            if (i != j) a[std::size_t(j + i * n)] += v;
        }
        LinkedMassWarning w;
        w.epsilon = spectral_radius(a, n);
        if (!frequencies_may_move(w.epsilon)) continue;

        std::vector<int> set_nodes;
        for (int m : members) set_nodes.push_back(key_node(keys[std::size_t(m)]));
        set_nodes.erase(std::unique(set_nodes.begin(), set_nodes.end()), set_nodes.end());
        const auto first_master = std::ranges::find_if(set_nodes, [&](int node) { return is_master[std::size_t(node)]; });
        w.node = first_master != set_nodes.end() ? *first_master : set_nodes.front();
        w.master = is_master[std::size_t(w.node)];
        for (int node : set_nodes)
            if (node != w.node) w.others.push_back(node);
        if (const auto own = terms.within_nodes().find(w.node); own != terms.within_nodes().end())
            describe(w, own->second, nodes, diagonal);
        w.move_master = w.master && w.off_centre;
        warnings.push_back(std::move(w));
    }
    std::ranges::sort(warnings, {}, &LinkedMassWarning::node);
    return warnings;
}

std::vector<double> linked_mass_diagonal(const LinkedMassTerms& terms, const NodeTables& nodes,
                                         std::span<const double> nodal, const ElementSource& elements) {
    std::vector<double> diagonal(nodal.begin(), nodal.end());
    std::vector<bool> wanted(diagonal.size() + 1, false);
    const auto want = [&](int key) {
        const int node = key_node(key);
        if (node < 1 || node > nodes.node_count) return;
        const int e = nodes.equation(node, key_freedom(key));
        if (e > 0 && std::size_t(e) <= diagonal.size()) wanted[std::size_t(e)] = true;
    };
    for (const auto& [node, block] : terms.within_nodes())
        for (int f = 1; f <= 6; ++f) want(link_key(node, f));
    for (const auto& [pair, value] : terms.across_nodes()) want(pair.first), want(pair.second);

    for (std::size_t n = 0; n < elements.count; ++n) {
        const std::span<const int> location = elements.location(n);
        if (std::ranges::none_of(location, [&](int e) { return e > 0 && wanted[std::size_t(e)]; })) continue;
        const ElementMatrices m = elements.matrices(n);
        for (std::size_t i = 0; i < location.size(); ++i)
            if (const int e = location[i]; e > 0 && wanted[std::size_t(e)]) diagonal[std::size_t(e - 1)] += m.masses[i];
    }
    return diagonal;
}

}  // namespace klt
