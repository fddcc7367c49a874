// What one run of the results module carries from phase to phase.
#pragma once
#include "common/control_file.hpp"
#include "results/element_modes.hpp"
#include "results/modal_values.hpp"
#include "results/node_records.hpp"
#include "results/results_file.hpp"
#include "results/stres_options.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace klt {

struct Job;

// Start indices (1-based, in 8-byte elements) of the regions of the module's work array. They
// reach the results file header under the status words that hold them: group_count (18),
// dof_per_node (20) and words 29 to 32.
struct StresLayout {
    std::int64_t word18 = 1;  // load combination table
    std::int64_t word32 = 0;  // node values of one node for every case; later the reactions
    std::int64_t word29 = 0;
    std::int64_t word20 = 0;  // one solution block
    std::int64_t p9 = 0;      // node equation table; later one solution vector
    std::int64_t p3 = 0;      // X, Y, Z and the node order; equation masses
    std::int64_t word30 = 0;
    std::int64_t word31 = 0;
    std::int64_t size = 0;    // elements of the whole array
};
StresLayout stres_layout(std::int64_t load_cases, std::int64_t frequencies, std::int64_t block_size,
                         std::int64_t node_count, std::int64_t equation_count);

// Words 29, 30, 31 once the case loop starts: the stress summary envelopes and their row count.
constexpr std::int64_t case_loop_word29 = 6391;
constexpr std::int64_t case_loop_word30 = 7591;
constexpr std::int64_t case_loop_word31 = 25;

// Job control file records before the first solution block record.
std::int64_t solution_skip_count(int load_cases, int block_count, int analysis_code);

struct StresRun;
struct ModuleStatusBlock;
// The model's counts from the stored status block, and the skip count they give.
void take_status_counts(StresRun& run, const ModuleStatusBlock& status);

// The current case or mode of a pass and how many the pass has reached (counted before the list
// test); element results and reactions read them to know the first and last mode of a pass.
struct PassState {
    int current = 0;
    int processed = 0;
    void start() { current = processed = 0; }
};

struct StresRun {
    explicit StresRun(Job& job_) : job(job_) {}

    Job& job;
    StresOptions options;
    int node_count = 0;       // NN
    int load_case_count = 0;  // NLC
    int frequency_count = 0;  // NF
    int equation_count = 0;   // NEQ
    int block_size = 0;       // NEQB
    int block_count = 0;      // NBLOCK
    int analysis_code = 0;    // may read 0 during a static pass
    int element_count = 0;
    bool results_wanted = false;
    std::int64_t skip_count = 0;
    StresLayout layout;

    NodeModel nodes;
    std::vector<double> combination_table;  // 11 values per load case: factors A..H, then 3 zeros
    std::vector<HeldNodalLoad> held_loads;   // static nodal loads that only the supports take
    ModalDataBlock modal;                   // jobs with modes
    int significant_modes = 0;              // U
    PassState pass;
    int restrained_node_count = 0;
    std::optional<ResultsFile> results_file;  // unit 4, in every results form
    ResultsHeader results_header{};           // header values as first written
    ElementPassState element_pass;

    std::span<const double> case_factors(int load_case) const {
        return std::span(combination_table).subspan(static_cast<std::size_t>(load_case - 1) * 11, 11);
    }
};

}  // namespace klt
