// Stress summary: per material the signed and absolute extremes of each tracked quantity over the
// printed elements of a group, and their table.
#pragma once
#include <array>
#include <span>
#include <string_view>

namespace klt {

class Listing;

inline constexpr int summary_materials = 25;   // only materials 1..25 are tracked
inline constexpr int summary_quantities = 12;

// The four extremes of every quantity of every material. An element number of 0 marks a value not
// yet set; clear() resets only those, as a new group or pass starts.
class StressEnvelope {
public:
    enum Extreme : int { minimum, maximum, minimum_abs, maximum_abs };

    void clear() { elements_.fill({}); }

    // Takes an element's tracked values (at most 12). Strict comparisons: on a tie the earlier
    // element stays. Materials outside 1..25 are not tracked.
    void update(std::span<const double> values, int element, int material);

    bool has_material(int material) const { return element(material, 1, minimum) > 0; }
    double value(int material, int quantity, Extreme e) const { return values_[slot(material, quantity, e)]; }
    int element(int material, int quantity, Extreme e) const { return elements_[slot(material, quantity, e)]; }

private:
    static std::size_t slot(int material, int quantity, Extreme e) {
        return (static_cast<std::size_t>(material - 1) * 4 + e) * summary_quantities + (quantity - 1);
    }
    static constexpr std::size_t size = summary_materials * 4 * summary_quantities;
    std::array<double, size> values_{};
    std::array<int, size> elements_{};
};

// The 4-character quantity labels of an element type; empty for a type without a summary.
std::span<const std::string_view> summary_labels(int element_type);

// "RIEPILOGO SFORZI" on a new page, then every tracked material in ascending order. Prints
// nothing for a type without labels or when no material was tracked.
void print_stress_summary(Listing& listing, const StressEnvelope& envelope, int element_type);

}  // namespace klt
