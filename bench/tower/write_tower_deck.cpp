// Writes the tower job's deck: write_tower_deck <file> [levels] [side] [modes].
#include "tower/tower_deck.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>

// Turns the command line into a TowerSize, checks it and writes the deck; arguments left out keep
// the struct's defaults.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: write_tower_deck <file> [levels] [side] [modes]\n";
        return 64;
    }
    klt::bench::TowerSize size;
    // Text without a number reads as 0, which the check below refuses for levels and side.
    if (argc > 2) size.levels = std::atoi(argv[2]);
    if (argc > 3) size.side = std::atoi(argv[3]);
    if (argc > 4) size.modes = std::atoi(argv[4]);
    if (size.levels < 1 || size.side < 2 || size.modes < 0) {
        std::cerr << "levels must be at least 1, side at least 2 and modes not negative\n";
        return 64;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << klt::bench::tower_deck(size);
    // A file that could not be opened leaves the stream failed and gives exit code 1.
    return out ? 0 : 1;
}
