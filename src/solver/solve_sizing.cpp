// Block sizing and harmonic shift of the equation solution.
#include "solver/solve_sizing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "job/solver_error.hpp"
#include "solver/eigen_iteration.hpp"
#include "platform/io_error.hpp"

namespace klt {

namespace {

// Every intermediate is checked against 32 bits: the stored words are 4-byte integers.
std::int64_t checked(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        report_solver_error(solve_sizing);
    return value;
}

}  // namespace

BlockSizing size_equation_blocks(int max_bandwidth, int load_case_count, int subspace_size,
                                 int equation_count) {
    if (max_bandwidth < 1 || load_case_count < 0 || subspace_size < 0)
        report_solver_error(solve_sizing);
    const std::int64_t mband = max_bandwidth;
    const std::int64_t o = std::max(load_case_count, subspace_size);
    const std::int64_t u = block_value_budget / checked(mband + o);
    std::int64_t v = u;
    if (o > 0) v = (block_value_budget - checked((mband - 1) * o)) / checked(2 * o);
    v = std::min<std::int64_t>(v, max_block_size);
    const std::int64_t neqb = std::min({std::int64_t{equation_count}, u, v});
    if (neqb < 1) report_solver_error(solve_sizing);
    const std::int64_t nblock = (equation_count - 1) / neqb + 1;
    if (nblock > max_block_count) report_solver_error(solve_sizing);
    // One block with its load columns must be addressable in 32 bits as well.
    checked((mband + load_case_count) * neqb);
    return {static_cast<int>(neqb), static_cast<int>(nblock)};
}

void check_stored_sizing(const RecordFile& control, const ModuleStatusBlock& status) {
    const std::int64_t neq = status.equation_count, neqb = status.block_size, nblock = status.block_count;
    const std::int64_t band = status.max_bandwidth, load_cases = status.load_case_count;
    const std::int64_t subspace = status.subspace_size;
    const bool counts = band >= 0 && band <= neq && load_cases >= 0 && subspace >= 0 && status.element_count >= 0 &&
                        status.analysis_code >= 0 && status.analysis_code <= 3;
    const bool blocks = neq >= 1 && neqb >= 1 && neqb <= max_block_size && nblock <= max_block_count &&
                        nblock == (neq - 1) / neqb + 1;
    // The blocks were sized with the band, the load cases and the control card's subspace; EIGEN then
    // stores the number of modes it computed in its place, which may be larger.
    const bool sized = (band + load_cases) * neqb <= block_value_budget &&
                       (subspace <= eigen_max_frequencies || (band + subspace) * neqb <= block_value_budget);
    if (!(counts && blocks && sized))
        throw IoError(control.path().string(), control.unit(), "lettura", "blocco di stato dei moduli incoerente");
}

double harmonic_shift(float frequency) {
    const long double f = frequency;
    return static_cast<double>(f * f * 39.4784176043576L);
}

}  // namespace klt
