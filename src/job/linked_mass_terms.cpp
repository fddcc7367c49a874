// What rigid links add to the carried mass diagonal, gathered by pairs of freedoms.
#include "job/linked_mass_terms.hpp"

#include <cassert>
#include <cstddef>

namespace klt {

void LinkedMassTerms::add(double m, std::span<const LinkEntry> row) {
    if (m == 0.0) return;
    // A key may come twice: a tied node's rotation shares the master's, which its lever reaches too.
    std::array<LinkEntry, 8> merged{};
    std::size_t n = 0;
    for (const LinkEntry& e : row) {
        std::size_t k = 0;
        while (k < n && merged[k].key != e.key) ++k;
        if (k == n) {
            assert(n < merged.size());  // a translation and its lever, and two rotations
            merged[n++] = {e.key, 0.0, 0.0};
        }
        merged[k].t += e.t;
        merged[k].r += e.r;
    }
    // Each entry's node block, looked up once per node: a row mostly stays on one node.
    std::array<Block*, 8> block{};
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t same = 0;
        while (same < i && key_node(merged[same].key) != key_node(merged[i].key)) ++same;
        block[i] = same < i ? block[same] : &within_[key_node(merged[i].key)];
    }
    const auto add_term = [&](std::size_t i, std::size_t j, double value) {
        if (value == 0.0) return;
        const int a = merged[i].key, b = merged[j].key;
        if (block[i] != block[j]) {
            across_[a < b ? std::pair{a, b} : std::pair{b, a}] += value;
            return;
        }
        const int fa = key_freedom(a) - 1, fb = key_freedom(b) - 1;
        (*block[i])[fa][fb] += value;
        if (fa != fb) (*block[i])[fb][fa] += value;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const LinkEntry& a = merged[i];
        // (t + r)^2 less t^2 + r^2: the part of a shared key that no diagonal carries.
        add_term(i, i, 2 * m * a.t * a.r);
        for (std::size_t j = i + 1; j < n; ++j) add_term(i, j, m * (a.t + a.r) * (merged[j].t + merged[j].r));
    }
}

void LinkedMassTerms::add(const LinkedMassTerms& other) {
    for (const auto& [node, block] : other.within_) {
        Block& mine = within_[node];
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) mine[i][j] += block[i][j];
    }
    for (const auto& [pair, value] : other.across_) across_[pair] += value;
}

}  // namespace klt
