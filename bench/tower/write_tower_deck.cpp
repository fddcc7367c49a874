// Writes the tower job's deck: write_tower_deck <file> [levels] [side].
#include "tower/tower_deck.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: write_tower_deck <file> [levels] [side]\n";
        return 64;
    }
    klt::bench::TowerSize size;
    if (argc > 2) size.levels = std::atoi(argv[2]);
    if (argc > 3) size.side = std::atoi(argv[3]);
    if (size.levels < 1 || size.side < 2) {
        std::cerr << "levels must be at least 1 and side at least 2\n";
        return 64;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << klt::bench::tower_deck(size);
    return out ? 0 : 1;
}
