// Sorting, search and character-field helpers.
#include "common/utilities.hpp"

namespace klt {

// Stateless helpers for index ordering, list search and text fields. Positions are 1-based, which
// leaves 0 free to mean nothing found, and only the space character counts as blank.
std::vector<std::int32_t> sort_index(std::span<const std::int32_t> keys) {
    const auto n = static_cast<std::int32_t>(keys.size());
    std::vector<std::int32_t> index;
    index.reserve(keys.size());
    if (n <= 1) return {1};
    // Insertion: k moves before the first entry with a strictly greater key, so ties keep order.
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto key = keys[k - 1];
        // Scans back from the end: keys {3, 1, 3} build {1}, then {2, 1}, then {2, 1, 3}.
        auto p = index.size();
        while (p > 0 && keys[index[p - 1] - 1] > key) --p;
        index.insert(index.begin() + static_cast<std::ptrdiff_t>(p), k);
    }
    return index;
}

std::int32_t find_int(std::span<const std::int32_t> list, std::int32_t value, bool full) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Tested before the match, so 7 in {5, 0, 7} is found at 3 only when full is set.
        if (!full && list[i] == 0) return 0;
        if (list[i] == value) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

std::size_t last_nonblank(std::string_view text) {
    auto end = text.find_last_not_of(' ');
    // The 1-based position doubles as the length trim_right keeps: "AB  " gives 2.
    return end == std::string_view::npos ? 0 : end + 1;
}

// The result views the caller's characters and must not outlive them.
std::string_view trim_right(std::string_view text) { return text.substr(0, last_nonblank(text)); }

std::string to_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

int replace_char(std::string& text, char from, char to) {
    int count = 0;
    for (char& c : text)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}

}  // namespace klt
