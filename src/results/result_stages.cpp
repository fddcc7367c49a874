// Stages of the results module that come with the element results, the modal combination and the
// results file. Until those are built they leave the report and the results file untouched.
#include "results/result_stages.hpp"

#include "results/stres_run.hpp"

namespace klt {

void print_equivalent_nodal_forces(StresRun&) {}
void combine_spectrum_displacements(StresRun&) {}
void print_combined_displacements(StresRun&) {}
void combine_modal_reactions(StresRun&, std::span<std::int32_t>) {}

void write_results_header(StresRun&) {}
void rewrite_results_header(StresRun&) {}
void put_node_values(StresRun&, RecordFile&, std::int64_t, double) {}
void put_eigenvalues(StresRun&) {}
void put_result_reactions(StresRun& run, std::span<std::int32_t>) { run.restrained_node_count = 0; }
void put_spectrum_data(StresRun&) {}
void put_element_result_block(StresRun&, const ElementResultBlock&) {}
void put_beam_end_forces(StresRun&, std::span<const double, 12>) {}

}  // namespace klt
