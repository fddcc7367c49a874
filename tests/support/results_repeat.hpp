// Repeating a finished job's results phase from its work files, as an engineer does with the
// start keyword STRES, and a spectrum job's EIGEN as a restart: the repeats must print the same pages.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace klt::test {

// For a job that `arguments` ran to its regular end in `folder`: in a copy of the folder, repeats the
// job from its "STRES" line and, when the job ran a response spectrum, from its "EIGEN" line with a
// negative frequency count. Each repeat must end regularly and print the first run's pages (dates,
// times and, after an EIGEN restart, page numbers masked); the STRES repeat must also leave the
// same files. Returns the number of repeats run: 0 when the job has nothing to repeat (no SOLVE,
// no "STRES" line, file commands, several models, no report or no work files).
int repeat_results_phase(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// "Pag.   n" becomes "Pag. NNNN", for pages whose numbering starts elsewhere.
std::string mask_page_numbers(std::string text);

}  // namespace klt::test
