// File-name masks with "*" and "?", and a literal part that wildcards cannot widen.
#include "platform/name_mask.hpp"

namespace klt {

bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy with one backtrack point: the last "*" seen absorbs one more character on a mismatch.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool NameMask::matches(std::string_view name) const {
    if (!name.starts_with(literal_)) return false;
    name.remove_prefix(literal_.size());
    if (wildcard_match(pattern_, name)) return true;
    const std::string_view pattern = pattern_;
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           wildcard_match(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace klt
