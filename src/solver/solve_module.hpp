// The SOLVE module: nodal loads and masses, band assembly, block factorisation and solution.
#pragma once

namespace klt {

struct Job;

// Reads the nodal load and mass cards and the load combination factor cards after "SOLVE",
// solves (K - shift M) u = F for every static load case and leaves on the work files what the
// eigenvalue and results modules read: the load combination table, the mass ratio and solution
// block records (<job>.008), the mass diagonal records (<job>.009) and the paged block store
// (<job>.004); words 26 and 27 of the status block become the block size and count.
void run_solve_module(Job& job);

}  // namespace klt
