// Node results: the node result files filled from the solution and the mode shapes, and the node
// tables of the report (displacements, eigenvalues, mode shapes, spectrum displacements).
#pragma once
#include <string>

namespace klt {

struct StresRun;
class ReportLine;

// Reads the node data, the load combination table and the modal values from the job control file
// (standing after record 3) and the eigen results file, and writes units 2 and 7. Leaves the job
// control file at the first solution block record.
void fill_node_result_files(StresRun& run);

// The node tables, in order, as far as the analysis code goes.
void print_node_results(StresRun& run);

// Column heading of the node tables.
std::string node_table_heading();

// Second heading line of a spectrum table of mode `mode`: its frequency, then the direction
// cosines of a one-direction spectrum or the note that the values are normalised.
std::string spectrum_mode_line(const StresRun& run, int mode);

}  // namespace klt
