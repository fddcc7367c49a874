// Node renumbering by the Cuthill-McKee rule over the connectivity read ahead of INPUT.
#include "input/cuthill_mckee.hpp"

#include "job/fields.hpp"
#include "job/listing.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace klt {

// Finds an order for the nodes of a model in which nodes that share an element get close numbers.
// renumber_cuthill_mckee turns the groups into a NodeGraph, and Numbering, which keeps a reference
// to that graph, splits it into connected components with one run of consecutive positions per
// component. choose_and_number picks a root and renumbers a component inside its run;
// number_remaining moves nodes across runs, so it has to wait for the last component. The outcome
// is judged by element spans, which list_renumbering prints. Nodes and positions count from 1,
// while order_values starts at index 0.
int connectivity_slot_width(int element_type) {
    switch (element_type) {
    case 1:
    case 2: return 2;
    case 3:
    case 4:
    case 6: return 4;
    case 5: return 8;
    // The width must not be 0 for any type, because element_count divides by it.
    default: return 1;
    }
}

// Slot order is kept in out, since the order of neighbours in the graph follows from it. A slot
// holding only zeros gives an empty list, which callers must allow for.
void element_nodes(const ConnectivityGroup& group, int k, int node_count, std::vector<std::int32_t>& out) {
    out.clear();
    const auto s = group.slot(k);
    const auto keep = [&](std::int32_t n) {
        if (n >= 1 && n <= node_count) out.push_back(n);
    };
    switch (group.type) {
    case 3:
    case 4:
    case 6:
        for (int i = 0; i < (s[2] == s[3] ? 3 : 4); ++i) keep(s[i]);
        break;
    case 5:
        // A slot 1 2 3 3 4 5 6 6 loses places 3 and 7 and gives 1 2 3 4 5 6. When only one of the
        // two pairs is equal, all eight places stay and the node graph absorbs the repeat.
        for (int i = 0; i < 8; ++i)
            if (!(s[2] == s[3] && s[6] == s[7] && (i == 3 || i == 7))) keep(s[i]);
        break;
    default:
        for (const auto n : s) keep(n);
    }
}

namespace {

// Limit on the equally narrow roots held for one component.
constexpr int max_root_candidates = 1000;
// Limit on the roots that get a full trial numbering. Candidates stand in increasing node number,
// so the lowest-numbered ones are tried.
constexpr int tried_root_candidates = 150;

// The node graph over nodes 1..m (index = node - 1) and the arrays of one renumbering.
class NodeGraph {
public:
    // Joins every pair of distinct nodes within an element, in both directions. No node that
    // element_nodes returns may exceed m, because adjacency is indexed by node - 1 without a
    // check.
    NodeGraph(std::span<const ConnectivityGroup> groups, int node_count, int m) : first_(m + 1, 0) {
        std::vector<std::vector<std::int32_t>> adjacency(m);
        std::vector<std::int32_t> list;
        for (const auto& g : groups) {
            if (g.type == bound_element_type) continue;
            for (int k = 0; k < g.element_count(); ++k) {
                element_nodes(g, k, node_count, list);
                const auto size = list.size();
                // Neighbours of the node at place j in the cyclic order j+1, ..., j-1.
                for (std::size_t j = 0; j < size; ++j) {
                    auto& adj = adjacency[list[j] - 1];
                    for (std::size_t step = 1; step < size; ++step) {
                        // For the list 4 7 9, node 7 meets 9 first and then 4. This order matters
                        // later: number_from_root uses it to break ties between equal degrees.
                        const std::int32_t other = list[(j + step) % size];
                        // Drops self-links from repeated nodes and edges already found through
                        // another element, so that degree counts distinct neighbours.
                        if (other != list[j] && std::find(adj.begin(), adj.end(), other) == adj.end())
                            adj.push_back(other);
                    }
                }
            }
        }
        // Held as compressed rows: the searches walk them thousands of times.
        for (int a = 0; a < m; ++a) first_[a + 1] = first_[a] + static_cast<std::int64_t>(adjacency[a].size());
        neighbours_.reserve(static_cast<std::size_t>(first_[m]));
        for (const auto& adj : adjacency) neighbours_.insert(neighbours_.end(), adj.begin(), adj.end());
    }

    int size() const { return static_cast<int>(first_.size()) - 1; }
    std::span<const std::int32_t> neighbours(int node) const {
        return std::span(neighbours_).subspan(first_[node - 1], first_[node] - first_[node - 1]);
    }
    int degree(int node) const { return static_cast<int>(first_[node] - first_[node - 1]); }

private:
    // The neighbours of node a lie at first_[a - 1] up to but not including first_[a]. Degrees 2,
    // 1, 1 give 0, 2, 3, 4, so node 2 owns entry 2 alone.
    std::vector<std::int64_t> first_;
    std::vector<std::int32_t> neighbours_;
};

class Numbering {
public:
    // Component 0 means not yet labelled. The graph must outlive this object.
    explicit Numbering(const NodeGraph& graph)
        : graph_(graph), m_(graph.size()), number_(m_ + 1), order_(m_ + 1), component_(m_ + 1, 0), level_(m_ + 1) {
        identity();
        find_components();
    }

    void identity() {
        for (int i = 1; i <= m_; ++i) number_[i] = order_[i] = i;
    }

    // Components in label order take consecutive positions; a node's component is its label.
    void find_components() {
        std::vector<std::int32_t> queue;
        queue.reserve(m_);
        int label = 0;
        for (int start = 1; start <= m_; ++start) {
            if (component_[start] != 0) continue;
            ++label;
            first_position_.push_back(static_cast<int>(members_.size()) + 1);
            queue.assign(1, start);
            component_[start] = label;
            for (std::size_t head = 0; head < queue.size(); ++head)
                for (const auto b : graph_.neighbours(queue[head]))
                    if (component_[b] == 0) {
                        component_[b] = label;
                        queue.push_back(b);
                    }
            std::ranges::sort(queue);  // the component's nodes in increasing node number
            members_.insert(members_.end(), queue.begin(), queue.end());
        }
        // A closing entry lets the last component's size be taken like the others'. Components of
        // 3 and 2 nodes give 1, 4, 6, so nodes_of(2) starts at offset 3 and has length 2.
        first_position_.push_back(static_cast<int>(members_.size()) + 1);
    }

    int component_count() const { return static_cast<int>(first_position_.size()) - 1; }
    std::span<const std::int32_t> nodes_of(int c) const {
        return std::span(members_).subspan(first_position_[c - 1] - 1, first_position_[c] - first_position_[c - 1]);
    }

    // Largest |number(a) - number(b)| over the edges, over all nodes or one component.
    int bandwidth(std::span<const std::int32_t> nodes) const {
        // Edges do not leave a component, so a trial numbering of one can be measured whatever
        // numbers the others hold at the time.
        int b = 0;
        for (const auto a : nodes)
            for (const auto n : graph_.neighbours(a)) b = std::max(b, std::abs(number_[a] - number_[n]));
        return b;
    }
    int bandwidth_all() const {
        int b = 0;
        for (int a = 1; a <= m_; ++a)
            for (const auto n : graph_.neighbours(a)) b = std::max(b, std::abs(number_[a] - number_[n]));
        return b;
    }

    // Width of the level structure rooted at r, or a value above `limit` once a level exceeds it.
    int level_width(int r, int limit) {
        // Breadth-first search in which the nodes from begin to end form one level and their
        // unseen neighbours the next. In a star of one centre and four leaves, a leaf as root
        // gives levels of 1, 1 and 3 and so width 3, while the centre gives 1 and 4 and so width
        // 4.
        std::vector<std::int32_t>& level = scratch_;
        level.assign(1, r);
        const int seen = ++stamp_;  // a fresh mark, so no clearing over the component per root
        level_[r] = seen;
        int width = 1;
        std::size_t begin = 0;
        while (begin < level.size()) {
            const std::size_t end = level.size();
            for (std::size_t i = begin; i < end; ++i)
                for (const auto b : graph_.neighbours(level[i]))
                    if (level_[b] != seen) {
                        level_[b] = seen;
                        level.push_back(b);
                    }
            const int count = static_cast<int>(level.size() - end);
            // The caller passes the narrowest width so far as limit, so a root past it has already
            // lost and the search can stop. A level equal to the limit goes on, because ties are
            // kept.
            if (count > limit) return count;
            width = std::max(width, count);
            begin = end;
        }
        return width;
    }

    // Forward Cuthill-McKee numbering of component c from root r.
    void number_from_root(int c, int r) {
        // Rewrites only the positions of component c, so it can be repeated with other roots. With
        // edges 1-3 and 3-2 and root 1, nodes 1, 3, 2 take positions 1, 2, 3, and the bandwidth
        // falls from 2 to 1.
        const int seen = ++stamp_;
        int next = first_position_[c - 1];
        const int last = first_position_[c] - 1;
        const auto place = [&](int node) {
            level_[node] = seen;
            order_[next] = node;
            number_[node] = next++;
        };
        place(r);
        std::vector<std::int32_t>& fresh = scratch_;
        // order_ doubles as the search queue: visit reads nodes already placed while place appends
        // behind them. The loop ends as soon as the run is full.
        for (int visit = first_position_[c - 1]; visit < next && next <= last; ++visit) {
            fresh.clear();
            for (const auto b : graph_.neighbours(order_[visit]))
                if (level_[b] != seen) fresh.push_back(b);
            // Lower degrees are placed first. The sort must be stable so that equal degrees keep
            // their neighbour order and the result is repeatable.
            std::ranges::stable_sort(fresh, {}, [&](int n) { return graph_.degree(n); });
            for (const auto b : fresh) {
                // A neighbour listed twice cannot occur: adjacency lists hold distinct nodes.
                place(b);
            }
        }
    }

    // Nodes of degree 0 go to the last positions in the order of their positions.
    void number_remaining() {
        // With node 1 isolated and nodes 2 and 3 joined, the identity order becomes 2, 3, 1.
        // Connected nodes keep their relative order, so this cannot widen the bandwidth.
        std::vector<std::int32_t> order;
        order.reserve(m_);
        for (int p = 1; p <= m_; ++p)
            if (graph_.degree(order_[p]) > 0) order.push_back(order_[p]);
        for (int p = 1; p <= m_; ++p)
            if (graph_.degree(order_[p]) == 0) order.push_back(order_[p]);
        for (int p = 1; p <= m_; ++p) {
            order_[p] = order[p - 1];
            number_[order_[p]] = p;
        }
    }

    int number(int node) const { return number_[node]; }

private:
    const NodeGraph& graph_;
    int m_;
    // number_ maps node to position and order_ position to node; they are inverses again once
    // every component has been numbered. level_ holds the stamp of the last search that reached a
    // node, not its depth. scratch_ is shared by level_width and number_from_root, which both
    // refill it on entry.
    std::vector<std::int32_t> number_, order_, component_, level_, members_, scratch_;
    std::vector<int> first_position_;
    int stamp_ = 0;  // marks of the current search in level_
};

// The smallest degree d for which more than half the nodes have a degree not above d.
int median_degree(const NodeGraph& graph) {
    const int m = graph.size();
    std::vector<int> degrees(m);
    for (int a = 1; a <= m; ++a) degrees[a - 1] = graph.degree(a);
    std::ranges::sort(degrees);
    // Sorted degrees 1, 2, 2, 3 give index 2 and so 2. Isolated nodes count too, and the graph
    // needs at least one node.
    return degrees[m / 2];
}

// Works in two stages: level widths sift the low-degree nodes cheaply, then the narrowest roots
// are numbered in full and compared by bandwidth.
void choose_and_number(Numbering& numbering, const NodeGraph& graph, int c, int median) {
    const auto nodes = numbering.nodes_of(c);
    int dmin = std::numeric_limits<int>::max();
    int dmax = 0;
    for (const auto a : nodes) {
        dmin = std::min(dmin, graph.degree(a));
        dmax = std::max(dmax, graph.degree(a));
    }
    // With dmin 2, dmax 8 and median 4 this is max(2, min(5, 3)) = 3. The outer max keeps the
    // threshold from falling below dmin, so at least one node qualifies and candidates is not
    // empty below.
    const int threshold = std::max(dmin, std::min(dmin + (dmax - dmin) / 2, median - 1));

    std::vector<std::int32_t> candidates;
    int narrowest = std::numeric_limits<int>::max();
    for (const auto r : nodes) {  // increasing node number
        if (graph.degree(r) > threshold) continue;
        // A node without neighbours is a whole component, so there is nothing to compare.
        if (graph.degree(r) == 0) {
            candidates.assign(1, r);
            break;
        }
        const int width = numbering.level_width(r, narrowest);
        // A narrower root discards the earlier ones. Widths 5, 3, 3, 4 leave the second and third
        // roots.
        if (width < narrowest) {
            narrowest = width;
            candidates.assign(1, r);
        } else if (width == narrowest && static_cast<int>(candidates.size()) < max_root_candidates) {
            candidates.push_back(r);
        }
    }

    int best_root = candidates.front();
    int best_band = std::numeric_limits<int>::max();
    const int tried = std::min<int>(tried_root_candidates, static_cast<int>(candidates.size()));
    for (int i = 0; i < tried; ++i) {
        numbering.number_from_root(c, candidates[i]);
        const int band = numbering.bandwidth(nodes);
        // The strict comparison lets the earliest candidate win a tie.
        if (band < best_band) {
            best_band = band;
            best_root = candidates[i];
        }
    }
    // The arrays still hold the last trial, so the best root has to be numbered again.
    numbering.number_from_root(c, best_root);
}

}  // namespace

Renumbering renumber_cuthill_mckee(std::span<const ConnectivityGroup> groups, int node_count) {
    Renumbering result;
    result.order_values.resize(node_count);
    for (int i = 0; i < node_count; ++i) result.order_values[i] = i + 1;

    // m is the highest node used by anything but springs. Nodes above it keep their own numbers,
    // and those up to m are permuted among themselves.
    int m = 0;
    for (const auto& g : groups)
        if (g.type != bound_element_type)
            for (const auto n : g.nodes)
                if (n <= node_count) m = std::max(m, n);

    // Spans over every element list but the springs', links included.
    const auto spans = [&](const auto& number_of) {
        int span = 0;
        std::vector<std::int32_t> list;
        for (const auto& g : groups) {
            if (g.type == bound_element_type) continue;
            for (int k = 0; k < g.element_count(); ++k) {
                element_nodes(g, k, node_count, list);
                // Without this skip, hi - lo would overflow on the untouched starting values.
                if (list.empty()) continue;
                int lo = std::numeric_limits<int>::max();
                int hi = std::numeric_limits<int>::min();
                for (const auto n : list) {
                    lo = std::min(lo, number_of(n));
                    hi = std::max(hi, number_of(n));
                }
                span = std::max(span, hi - lo);
            }
        }
        return span;
    };
    const auto own = [](int n) { return n; };
    const auto renumbered = [&](int n) { return result.order_values[n - 1]; };

    if (m >= 1) {
        const NodeGraph graph(groups, node_count, m);
        Numbering numbering(graph);
        // Must be measured while the numbering is still the identity.
        const int b0 = numbering.bandwidth_all();
        const int median = median_degree(graph);
        for (int c = 1; c <= numbering.component_count(); ++c) choose_and_number(numbering, graph, c, median);
        numbering.number_remaining();
        // Without a gain in bandwidth the nodes return to their own order, with only the isolated
        // ones moved to the end.
        if (numbering.bandwidth_all() >= b0) {
            numbering.identity();
            numbering.number_remaining();
        }
        for (int i = 1; i <= m; ++i) result.order_values[i - 1] = numbering.number(i);
    }

    result.span_before = spans(own);
    result.span_after = spans(renumbered);
    std::vector<bool> seen(m + 1, false);
    bool permutation = true;
    for (int i = 1; i <= m && permutation; ++i) {
        const int v = result.order_values[i - 1];
        permutation = v >= 1 && v <= m && !seen[v];
        if (permutation) seen[v] = true;
    }
    // An equal span is rejected, and so is a zero one, as when there are no elements. order_values
    // is not reset on rejection, so callers must look at accepted.
    result.accepted = result.span_after != 0 && result.span_after < result.span_before && permutation;
    return result;
}

void list_renumbering(Listing& listing, const Renumbering& result) {
    listing.list_line(std::string_view{}, 4, 0);
    listing.list_line("OTTIMIZZAZIONE DI CUTHILL-MCKEE", 0, style_dark_blue);
    listing.list_line(std::string_view{}, 1, 0);
    // After a rejection only the original span is listed, as the nodes keep their numbers.
    if (!result.accepted)
        listing.list_line("Max. Differenza Nodale =" + field_i(result.span_before, 6), 0, style_black);
    else
        listing.list_line("Max. Differenza Nodale:   Originale =" + field_i(result.span_before, 6) + "     Ottimizzata =" +
                              field_i(result.span_after, 6),
                          0, style_black);
}

}  // namespace klt
