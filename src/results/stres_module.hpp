// The results module ("STRES"): option cards, work files, node results, the case loop and reactions.
#pragma once
#include <cstdint>
#include <span>

namespace klt {

struct Job;
struct StresRun;

// Runs the results phase from the work files of an earlier SOLVE (and EIGEN). A work file that is
// missing or cut short ends the program with the fatal I/O error naming it.
void run_stres_module(Job& job);

// The case loop: element results of every selected static load case and significant mode, then
// the support reactions of all of them. `solution` holds NEQ values, `reactions` 6 NN, `marks` NN.
void run_result_cases(StresRun& run, std::span<double> solution, std::span<double> reactions,
                      std::span<std::int32_t> marks);

}  // namespace klt
