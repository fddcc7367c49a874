// Stress summary: per material the signed and absolute extremes of each tracked quantity over the
// printed elements of a group, and their table.
#include "results/stress_summary.hpp"

#include "job/fields.hpp"
#include "job/listing.hpp"

#include <cmath>
#include <string>

namespace klt {

namespace {

// Position gives the meaning: label k - 1 names quantity k of the envelope. The length must not
// exceed summary_quantities, as slot() checks no bounds and quantity 13 would read the next
// extreme.
constexpr std::string_view truss_labels[] = {"STRN", "STRS", "FORC", "PE/P", "LAMB"};
constexpr std::string_view beam_labels[] = {"R1-I", "R2-I", "R3-I", "M1-I", "M2-I", "M3-I",
                                            "R1-J", "R2-J", "R3-J", "M1-J", "M2-J", "M3-J"};
constexpr std::string_view plane_labels[] = {"S1-1", "S2-2", "S3-3", "S1-2", "ANGL", "SMIS", "SMAX", "SMIN", "TMAX"};
constexpr std::string_view solid_labels[] = {"S-XX", "S-YY", "S-ZZ", "S-XY", "S-XZ", "S-YZ", "SMAX", "SMIN", "SMIS"};
// The six labels repeat for quantities 1..6 and 7..12; only the row order tells the two sets
// apart.
constexpr std::string_view shell_labels[] = {"S-xx", "S-yy", "S-xy", "Smax", "Smin", "Smis",
                                             "S-xx", "S-yy", "S-xy", "Smax", "Smin", "Smis"};

}  // namespace

// `element` must be positive: with 0 or less the slot still looks unset, and the next value would
// replace it whatever its size.
void StressEnvelope::update(std::span<const double> values, int element, int material) {
    if (material < 1 || material > summary_materials) return;
    const int n = std::min<int>(static_cast<int>(values.size()), summary_quantities);
    for (int k = 1; k <= n; ++k) {
        const double v = values[static_cast<std::size_t>(k - 1)];
        auto take = [&](Extreme e, bool better) {
            const std::size_t at = slot(material, k, e);
            // An unset slot takes whatever value comes first, so numbers left in values_ by
            // clear() do not affect the result.
            if (elements_[at] <= 0 || better) {
                values_[at] = v;
                elements_[at] = element;
            }
        };
        take(minimum, v < values_[slot(material, k, minimum)]);
        take(maximum, v > values_[slot(material, k, maximum)]);
        // Magnitudes are compared but the signed value is stored. After 5 from element 1 and -7
        // from element 2, minimum and maximum_abs hold -7, maximum and minimum_abs hold 5.
        take(minimum_abs, std::abs(values_[slot(material, k, minimum_abs)]) > std::abs(v));
        take(maximum_abs, std::abs(values_[slot(material, k, maximum_abs)]) < std::abs(v));
    }
}

std::span<const std::string_view> summary_labels(int element_type) {
    switch (element_type) {
        case 1: return truss_labels;
        case 2: return beam_labels;
        case 3: case 4: return plane_labels;
        case 5: return solid_labels;
        case 6: return shell_labels;
        default: return {};
    }
}

void print_stress_summary(Listing& listing, const StressEnvelope& envelope, int element_type) {
    const auto labels = summary_labels(element_type);
    if (labels.empty()) return;
    bool first = true;
    // Every tracked material is listed, also past an unused one.
    for (int m = 1; m <= summary_materials; ++m) {
        if (!envelope.has_material(m)) continue;
        if (first) {
            listing.page_check(0);
            listing.list_line("RIEPILOGO SFORZI", 0, style_blue);
            listing.list_line(std::string_view{}, 1, style_dark_blue);
            std::string columns = "Mat.  Sfo.";
            // A heading is 17 wide to sit over a blank, a 10-wide value and a 6-wide element
            // number.
            for (std::string_view c : {"Min Alg  Elem", "Max Alg  Elem", "Min Ass  Elem", "Max Ass  Elem"})
                columns += field_right(c, 17);
            listing.list_line(columns, 0, style_dark_blue);
            first = false;
        }
        for (int k = 1; k <= static_cast<int>(labels.size()); ++k) {
            // update() fills quantities from 1 upward without gaps, so the first unset one ends
            // the material: 5 values under 9 labels print 5 rows.
            if (envelope.element(m, k, StressEnvelope::minimum) <= 0) break;
            ReportLine line;
            if (k == 1) {
                listing.list_line(std::string_view{}, 1, style_black);
                line << field_i(m, 4);
            } else {
                line << field_x(4);
            }
            line << field_x(2) << labels[static_cast<std::size_t>(k - 1)];
            // Adding 0.0 turns a negative zero into a plain zero before it is formatted.
            for (auto e : {StressEnvelope::minimum, StressEnvelope::maximum, StressEnvelope::minimum_abs,
                           StressEnvelope::maximum_abs})
                line << " " << field_e(envelope.value(m, k, e) + 0.0, 10, 3, 'D', true)
                     << field_i(envelope.element(m, k, e), 6);
            listing.list_line(line, 0, style_black);
        }
    }
}

}  // namespace klt
