// Results that must be finite numbers: the first value that is not stops the job.
#include "solver/finite_results.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "job/listing.hpp"
#include "job/solver_error.hpp"

namespace klt {

std::size_t first_non_finite(std::span<const double> values) {
    return std::size_t(std::ranges::find_if(values, [](double v) { return !std::isfinite(v); }) - values.begin());
}

void stop_on_non_finite(Listing& listing, std::string_view what) {
    listing.list_line("", 1, 0);
    listing.list_line("ATTENZIONE! - " + std::string(what), 0, style_red);
    report_solver_error(non_finite_result);
}

}  // namespace klt
