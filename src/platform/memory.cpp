// How much memory the process may have.
#include "platform/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace klt {

namespace {

// Computes the memory ceiling as the least of several system limits, where a limit that is absent
// or cannot be read becomes the largest 64-bit value and so drops out of the minimum.
// memory_can_hold compares a requested size with that ceiling, which is worked out afresh on each
// call.
constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

std::uint64_t resource_limit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unlimited;
    return limit.rlim_cur;
}

std::uint64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return unlimited;
    return std::uint64_t(pages) * std::uint64_t(page);
}

// cgroup v2: "max" or a byte count.
std::uint64_t control_group_limit() {
    std::ifstream in("/sys/fs/cgroup/memory.max");
    std::string text;
    if (!(in >> text) || text == "max") return unlimited;
    try {
        return std::stoull(text);
    } catch (...) {
        return unlimited;
    }
}

}  // namespace

std::uint64_t memory_limit_bytes() {
    return std::min({physical_memory(), resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA),
                     control_group_limit()});
}

bool memory_can_hold(std::uint64_t count, std::uint64_t size) {
    // Dividing first keeps the product below from wrapping: 2^61 values of 8 bytes would wrap to 0
    // and seem to fit.
    if (size != 0 && count > unlimited / size) return false;
    return count * size <= memory_limit_bytes();
}

}  // namespace klt
