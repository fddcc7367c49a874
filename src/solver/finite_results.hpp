// Results that must be finite numbers: the first value that is not stops the job.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "job/fields.hpp"  // error 52, non_finite_result

namespace klt {

class Listing;

// Position of the first value that is not a finite number; values.size() when all are.
std::size_t first_non_finite(std::span<const double> values);

// Prints "ATTENZIONE! - " and `what` (which names the case or mode and the equation) in the
// report and stops the job with error 52.
[[noreturn]] void stop_on_non_finite(Listing& listing, std::string_view what);

}  // namespace klt
