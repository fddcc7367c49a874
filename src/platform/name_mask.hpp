// File-name masks with "*" and "?", and a literal part that wildcards cannot widen.
#pragma once
#include <string>
#include <string_view>

namespace klt {

// A name matches when it begins with `literal` exactly and its rest matches `pattern`: "*" any
// run of characters, "?" any one character, everything else itself (case-sensitive, as names
// are here). A pattern ending in ".*" also takes a name with no "." there ("*.*" is every name),
// as the masks of the input files expect.
class NameMask {
public:
    explicit NameMask(std::string pattern) : pattern_(std::move(pattern)) {}
    NameMask(std::string literal, std::string pattern) : literal_(std::move(literal)), pattern_(std::move(pattern)) {}

    bool matches(std::string_view name) const;

private:
    std::string literal_;
    std::string pattern_;
};

// "*" and "?" only, no ".*" rule.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace klt
