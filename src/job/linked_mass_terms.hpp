// What rigid links add to the mass diagonal the program carries: with D that diagonal, D + these
// terms is the rigid-link mass matrix, and SOLVE measures how far apart the two can put the
// frequencies.
#pragma once
#include <array>
#include <map>
#include <span>
#include <utility>

namespace klt {

// A freedom of the model is named by the node that owns its equation: key 8 * node + f (f 1..6),
// as a DOF code.
constexpr int link_key(int node, int freedom) { return 8 * node + freedom; }
constexpr int key_node(int key) { return key / 8; }
constexpr int key_freedom(int key) { return key % 8; }

// One freedom of a mass's motion u = sum over the row of (t + r) u(key): t through the node's own
// translation (and the lever of its tie), r through the node's rotations times the offset the
// mass hangs at.
struct LinkEntry {
    int key = 0;
    double t = 0.0, r = 0.0;
};

class LinkedMassTerms {
public:
    // The terms between freedoms 1..6 of one node (index 0..5), both halves.
    using Block = std::array<std::array<double, 6>, 6>;

    // A mass m that moves as `row` (a key may come twice): the link's m c c' (c = t + r) less what
    // the diagonal carries for it, m (t^2 + r^2) on each key apart. Entries without an equation
    // must be left out of the row.
    void add(double m, std::span<const LinkEntry> row);
    void add(const LinkedMassTerms& other);

    bool empty() const { return within_.empty() && across_.empty(); }
    void clear() {
        within_.clear();
        across_.clear();
    }
    const std::map<int, Block>& within_nodes() const { return within_; }
    // Pairs of keys of two nodes, the smaller key first.
    const std::map<std::pair<int, int>, double>& across_nodes() const { return across_; }

private:
    std::map<int, Block> within_;  // by node
    std::map<std::pair<int, int>, double> across_;
};

}  // namespace klt
