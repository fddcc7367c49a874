// The per-mode values the results module reads from the eigen results file.
#pragma once
#include "platform/record_file.hpp"
#include "solver/spectrum.hpp"

namespace klt {

// Whether the eigen results file holds, after its mass records, what EIGEN stores for this
// analysis code: the eigenvalue and mode factor records, and for code 3 the modal data block.
// SOLVE writes the mass records afresh, so a job whose EIGEN has not run holds those alone.
// Leaves the file rewound.
bool eigen_results_stored(RecordFile& eigen_results, int block_count, int analysis_code);

// Eigen results file positioned after its mass records: a modes-only job (analysis code 1) reads
// the eigenvalue record and the mode factor record of nf modes, and every mode is significant.
ModalDataBlock read_mode_records(RecordFile& eigen_results, int nf);

// The same file, spectrum job: passes over those two records and reads the modal data block.
ModalDataBlock read_modal_block(RecordFile& eigen_results);

// Modes are numbered from 1. Any flag but "N" makes a mode significant.
inline bool mode_significant(const ModalDataBlock& b, int mode) { return b.flags[mode - 1] != 'N'; }

// The factor that makes a mode's normalised values spectral: the modal coefficient of a
// one-direction spectrum; with three directions the values stay normalised.
inline double spectral_factor(const ModalDataBlock& b, int mode) {
    return b.direction_count == 1 ? b.modal_coefficient[3][mode - 1] : 1.0;
}

}  // namespace klt
