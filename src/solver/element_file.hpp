// The element stiffness file held in memory, still packed, as the band assembly reads it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/record_file.hpp"
#include "solver/band_assembly.hpp"

namespace klt {

// The file read once into a few flat arrays rather than a record each: the locations, the bitmaps
// and the kept values, still packed (a fraction of the unpacked size). The assembly unpacks an
// element when it adds it. A record whose equations leave the model or the half band the blocks
// were sized for belongs to another model: a damaged file (IoError).
class ElementFile {
public:
    ElementFile(RecordFile& file, int count, int node_count, int equation_count, int band);

    // The active elements in file order; an element's matrices are unpacked into `values`, which
    // they view until the next element is asked for.
    ElementSource source(std::vector<double>& values) const;

private:
    struct Place {
        std::size_t location, bits, kept;
        int nd, nv, nnz;
    };
    std::span<const int> location(std::size_t n) const;

    std::vector<Place> places_;
    std::vector<std::int32_t> locations_;
    std::vector<std::int32_t> bits_;
    std::vector<double> kept_;
};

}  // namespace klt
