// Sorting, search and character-field helpers shared by start-up, the command reader and modules.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// 1-based permutation ordering the keys ascending; equal keys keep their input order.
std::vector<std::int32_t> sort_index(std::span<const std::int32_t> keys);

// 1-based position of the first entry equal to value, 0 when none; unless full, the search also
// stops at the first 0 entry (so 0 is never found).
std::int32_t find_int(std::span<const std::int32_t> list, std::int32_t value, bool full = false);

// Position (1-based) of the last non-blank character, 0 when all blanks.
std::size_t last_nonblank(std::string_view text);
std::string_view trim_right(std::string_view text);

// a..z to A..Z; other characters unchanged.
std::string to_upper(std::string_view text);

// Replaces every `from` by `to`; returns the number of replacements.
int replace_char(std::string& text, char from, char to);

}  // namespace klt
