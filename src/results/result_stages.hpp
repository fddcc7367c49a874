// Stages of the results module that come with the modal combination and the results file: the
// equivalent nodal forces, combined displacements and reactions, and the results-file sections.
#pragma once
#include <cstdint>
#include <span>

namespace klt {

struct StresRun;
struct ElementResultBlock;
class RecordFile;

// Spectrum jobs: equivalent nodal forces per mode and combined (options 5 and 6).
void print_equivalent_nodal_forces(StresRun& run);
// Spectrum jobs: the combined displacements of every node (records U NN + n of unit 7).
void combine_spectrum_displacements(StresRun& run);
// Spectrum jobs: the table of the combined displacements (option 4).
void print_combined_displacements(StresRun& run);
// Element results of the current case or mode from its solution vector.
void print_element_results(StresRun& run, std::span<const double> solution);
// Spectrum jobs, after the last significant mode: the combined support reactions.
void combine_modal_reactions(StresRun& run, std::span<std::int32_t> marks);

// Results file (results form 0 or 1).
void write_results_header(StresRun& run);
void rewrite_results_header(StresRun& run);
// Six values of every node for one case of a node result file, times factor; then a flush.
void put_node_values(StresRun& run, RecordFile& file, std::int64_t record_case, double factor);
// The combined spectrum displacements; the element pass appends them after the last mode's
// element results when option 4 is on and a results file is wanted.
void put_combined_displacements(StresRun& run);
void put_eigenvalues(StresRun& run);
void put_result_reactions(StresRun& run, std::span<std::int32_t> marks);
void put_spectrum_data(StresRun& run);
// One element's block of the element results (inactive elements included).
void put_element_result_block(StresRun& run, const ElementResultBlock& block);
// Results form -1: the twelve end forces of a beam element the report prints.
void put_beam_end_forces(StresRun& run, std::span<const double, 12> forces);

}  // namespace klt
