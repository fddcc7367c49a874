// Material constants of the continuum elements at an element temperature.
#include "elements/continuum/material_table.hpp"

#include "job/solver_error.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>

namespace klt {

MaterialConstants interpolate_material(std::span<const double> rows, int constant_count, double temperature,
                                       int error_code) {
    assert(constant_count > 0 && constant_count <= max_material_constants);
    const std::size_t width = static_cast<std::size_t>(constant_count) + 1;
    assert(rows.size() >= width && rows.size() % width == 0);
    const std::size_t row_count = rows.size() / width;
    const auto row = [&](std::size_t k) { return rows.subspan(k * width, width); };

    MaterialConstants constants{};
    if (row_count == 1) {
        for (int c = 0; c < constant_count; ++c) constants[c] = rows[1 + c];
        return constants;
    }
    // A NaN temperature would fall through every comparison and give NaN constants.
    if (!std::isfinite(temperature)) report_solver_error(error_code);
    std::size_t k = 1;  // 0-based: the interval runs from row k - 1 to row k
    for (;; ++k) {
        if (!(row(k)[0] > row(k - 1)[0])) report_solver_error(error_code);
        if (row(k)[0] >= temperature || k + 1 == row_count) break;
    }
    const auto low = row(k - 1);
    const auto high = row(k);
    const double span = high[0] - low[0];
    if (!std::isfinite(span)) report_solver_error(error_code);
    const double w_low = (high[0] - temperature) / span;
    const double w_high = (temperature - low[0]) / span;
    for (int c = 1; c <= constant_count; ++c) constants[c - 1] = w_low * low[c] + w_high * high[c];
    return constants;
}

}  // namespace klt
