// The element stiffness file held in memory, still packed, as the band assembly reads it.
#include "solver/element_file.hpp"

#include <algorithm>

#include "common/element_records.hpp"
#include "common/packed_vector.hpp"
#include "platform/io_error.hpp"

namespace klt {

// Each record is appended to shared flat arrays, and a Place keeps where its parts begin and how
// long they are, for active elements only. source() hands the assembly two callbacks over those
// places: one views an element's equations, the other unpacks its values into the caller's buffer
// on demand. The callbacks refer to this object and to the buffer, so both must stay in place
// while the source is used.
ElementFile::ElementFile(RecordFile& file, int count, int node_count, int equation_count, int band) {
    RecordScratch scratch;
    for (int n = 0; n < count; ++n) {
        // Taken before the append, while the array sizes are still the offsets at which this
        // record will start.
        const Place at{locations_.size(), bits_.size(), kept_.size(), 0, 0, 0};
        const PackedStiffness p = append_stiffness_record(file, RecordLimits{.node_count = node_count}, scratch,
                                                          locations_, bits_, kept_);
        if (p.nv == 0) {  // inactive
            locations_.resize(at.location);
            continue;
        }
        int low = equation_count + 1, high = 0;
        for (std::int32_t e : std::span(locations_).subspan(at.location)) {
            if (e > equation_count)
                throw IoError(file.path().string(), file.unit(), "element record", "equation outside the model");
            if (e > 0) low = std::min(low, e), high = std::max(high, e);
        }
        // A record with no positive equation passes: with 100 equations low stays 101 and high 0,
        // which gives -100.
        if (high - low + 1 > band)
            throw IoError(file.path().string(), file.unit(), "element record", "band wider than the model's");
        places_.push_back({at.location, at.bits, at.kept, p.nd, p.nv, p.nnz});
    }
}

ElementSource ElementFile::source(std::vector<double>& values) const {
    return {.count = places_.size(),
            .location = [this](std::size_t n) { return location(n); },
            .matrices = [this, &values](std::size_t n) {
                const Place& p = places_[n];
                values.resize(std::size_t(p.nv));
                unpack_nonzeros_to(values, p.nv, std::span(bits_).subspan(p.bits, std::size_t(bitmap_words(p.nv))),
                                   std::span(kept_).subspan(p.kept, std::size_t(p.nnz)));
                return split_element_values(location(n), values);
            }};
}

std::span<const int> ElementFile::location(std::size_t n) const {
    return std::span<const int>(locations_).subspan(places_[n].location, std::size_t(places_[n].nd));
}

}  // namespace klt
