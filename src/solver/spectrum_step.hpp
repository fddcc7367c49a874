// The response spectrum step at the end of EIGEN: spectrum card, report tables, modal data block.
#pragma once
#include "solver/spectrum.hpp"

#include <span>

namespace klt {

struct Job;
struct StoredModes;

// Reads the spectrum card and the spectra cards of each excitation direction, computes the modal
// data block from the stored modes, the mode shape file (unit 3) and the mass diagonal records
// (unit 9), prints its tables and writes it after the mode factor record, replacing any earlier
// block. Expects units 3, 8 and 9 open. Errors 6, 46, 48, 49 and 60.
void run_spectrum_step(Job& job, const StoredModes& modes);

// Report lines of the block's four mode tables (effective masses, participation factors,
// spectral displacements, modal coefficients), printed by run_spectrum_step.
void print_spectrum_tables(Job& job, const ModalDataBlock& block, int mode_count);

}  // namespace klt
