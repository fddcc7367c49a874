// The tower job's deck, written card by card.
#include "tower/tower_deck.hpp"

#include <cstdio>

namespace klt::bench {

namespace {

// Builds the whole input text in memory: card formats one line at a time, and tower_deck calls it
// section by section from INPUT to END. The two count functions give in closed form what the loops
// later write one by one, because the counts stand on cards ahead of the data they count. A change
// to the bracing loops must therefore be matched in tower_member_count. A card longer than 159
// characters is cut to fit the line buffer.
struct Deck {
    std::string text;

    template <class... T>
    void card(const char* format, T... values) {
        char line[160];
        std::snprintf(line, sizeof line, format, values...);
        text += line;
        text += '\n';
    }
};

}  // namespace

int tower_node_count(TowerSize size) { return size.side * size.side * (size.levels + 1); }

// The terms follow the bar loops: verticals, level edges both ways, plan diagonals, face diagonals
// both ways. Side 5 gives 25 + 40 + 16 + 40 = 121 bars a storey, so 150 storeys have 18150.
int tower_member_count(TowerSize size) {
    const int s = size.side;
    const int per_storey = s * s + 2 * s * (s - 1) + (s - 1) * (s - 1) + 2 * s * (s - 1);
    return per_storey * size.levels;
}

std::string tower_deck(TowerSize size) {
    const int s = size.side;
    const int plan = s * s;
    // Numbers start at 1 and run along x, then y, then level. With side 5, x 1, y 2, level 3 is 75
    // + 10 + 1 + 1 = 87. A bar spans at most side^2 + side numbers, which keeps the band narrow.
    auto node = [&](int x, int y, int level) { return level * plan + y * s + x + 1; };
    Deck deck;
    deck.card("! Truss tower of %d x %d nodes a level and %d storeys, base held.", s, s, size.levels);
    deck.card("INPUT");
    deck.card("Truss tower %d x %d x %d", s, s, size.levels);
    deck.card("%d -1 1 0 %d %d 0 0", tower_node_count(size), size.modes > 0 ? 1 : 0,
              size.modes > 0 ? size.modes + 8 : 0);
    for (int level = 0; level <= size.levels; ++level)
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                // Only level 0 holds the first three freedoms; the next three flags are 1 at every
                // node, which leaves three freedoms each.
                const int held = level == 0 ? 1 : 0;
                deck.card("%d %d %d %d 1 1 1 %d %d %d 0 0", node(x, y, level), held, held, held, 2 * x, 2 * y,
                          3 * level);
            }

    deck.card("TRUSS");
    deck.card("1 %d 1", tower_member_count(size));
    // The mass value is zero for a static job and set only when modes are wanted.
    deck.card("1 2.1E8 1.2E-5 4.0E-3 78.5 %s 1.0E-6", size.modes > 0 ? "7.85" : "0");
    deck.card("0 0 0 0 0 0 0 0");
    deck.card("0 0 0 0 0 0 0 0");
    deck.card("-1 0 0 0 0 0 0 0");
    deck.card("0 0 0 0 0 0 0 0");
    int member = 0;
    // Counting up before writing numbers the bars from 1, so the last number equals the count on
    // the group card.
    auto bar = [&](int i, int j) { deck.card("%d %d %d 1 0 1", ++member, i, j); };
    // Starts at 1 because each storey ties its level to the one below; the held base gets no edges
    // of its own.
    for (int level = 1; level <= size.levels; ++level) {
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) bar(node(x, y, level - 1), node(x, y, level));
        for (int y = 0; y < s; ++y)
            for (int x = 0; x + 1 < s; ++x) bar(node(x, y, level), node(x + 1, y, level));
        for (int y = 0; y + 1 < s; ++y)
            for (int x = 0; x < s; ++x) bar(node(x, y, level), node(x, y + 1, level));
        for (int y = 0; y + 1 < s; ++y)
            for (int x = 0; x + 1 < s; ++x) bar(node(x, y, level), node(x + 1, y + 1, level));
        for (int y = 0; y < s; ++y)
            for (int x = 0; x + 1 < s; ++x) bar(node(x, y, level - 1), node(x + 1, y, level));
        for (int y = 0; y + 1 < s; ++y)
            for (int x = 0; x < s; ++x) bar(node(x, y, level - 1), node(x, y + 1, level));
    }

    deck.card("SOLVE");
    // One load card for each node of the top level, so side 5 writes 25.
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) deck.card("%d 1 10 0 0 0 0 0", node(x, y, size.levels));
    deck.card("0 0 0 0 0 0 0 0");
    deck.card("1 0 0 0 0 0 0 0");
    if (size.modes > 0) {
        deck.card("EIGEN");
        deck.card("%d 0 0 0 0 0", size.modes);
    }
    deck.card("STRES");
    deck.card("0");
    deck.card("END");
    return deck.text;
}

}  // namespace klt::bench
