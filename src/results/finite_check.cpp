// Results of the results phase that must be finite numbers.
#include "results/finite_check.hpp"

#include "job/fields.hpp"
#include "results/stres_run.hpp"
#include "solver/finite_results.hpp"

namespace klt {

// Names the pass a result belongs to and stops the job when a span of its values holds a NaN or
// infinity. With a nonzero analysis code, a current number of 0 or below stands for the
// combination.
std::string pass_name(const StresRun& run) {
    if (run.analysis_code == 0) return "Caso di Carico" + field_i(run.pass.current, 5);
    if (run.pass.current > 0) return mode_name(run.pass.current);
    return std::string(combination_name);
}

std::string mode_name(int mode) { return "Modo" + field_i(mode, 5); }

void check_results_finite(Listing& listing, std::string_view pass, std::span<const double> values,
                          std::string_view item, int number) {
    // The index equals the size when no bad value is found.
    if (first_non_finite(values) == values.size()) return;
    ReportLine what;
    what << "Risultato non Finito: " << pass << ", " << item << field_i(number, 7);
    stop_on_non_finite(listing, what.text());
}

}  // namespace klt
