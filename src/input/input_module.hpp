// The INPUT module: title, control card and nodes of a model, and the node records of the job.
#pragma once

namespace klt {

struct Job;

// Reads the title, the control card and the node cards that follow the "INPUT" line, prints the
// model's control values and node tables, fills the module status block, empties the element
// files and writes records 4 to 10 of the job control file (node order, node equation table,
// X, Y, Z, T). Errors 6, 7, 8, 10 and 17 end the job before the job control file is touched.
void run_input_module(Job& job);

}  // namespace klt
