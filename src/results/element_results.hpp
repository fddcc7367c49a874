// Element results of a load case, a mode or the modal combination: every element's stress rows
// turned into its type's values, printed by group with the stress summary, or handed to the
// results file.
#pragma once
#include "common/element_records.hpp"
#include "results/stress_recovery.hpp"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace klt {

struct StresRun;

// One element's values as the results file takes them: its value blocks back to back, in report
// order (beam: end I, the stations, end J).
struct ElementResultBlock {
    int element_type = 0;
    bool active = false;
    int block_size = 0;                   // values per block: truss 5, boundary 2, plane 9, solid 9,
                                          // shell and beam 18
    std::vector<double> values;
    std::vector<double> station_positions;  // beam: x_1..x_M, then the flexible length
    int corner_count = 0;                   // shell
};

// Truss: strain, stress, force, PE/P, Lambda from the strain and the tail (E, A, r/L). The
// buckling check (count 5) applies to a negative tested strain with r/L > 0; a spectrum job tests
// the strain's absolute value, so it never shows the check.
struct TrussValues {
    std::array<double, 5> values{};
    int count = 3;
};
TrussValues truss_values(double strain, const std::array<double, 3>& tail, bool spectrum);

// Reads the next element's stress record (and a beam's station record). A record that does not
// fit its element type (stress_record_fits_type), a location past equation_count or beam end
// nodes past node_count is a damaged file (IoError naming it).
ElementStressData read_element_stress(RecordFile& file, int element_type, int equation_count, int node_count);

// The same into `e`, with the buffers a walk over the file keeps from element to element.
struct ElementStressScratch {
    RecordScratch bytes;
    ElementStressRecord record;
};
void read_element_stress(RecordFile& file, int element_type, int equation_count, int node_count,
                         ElementStressScratch& scratch, ElementStressData& e);

// Whether an active record's stress rows, value count and integer tail values are those its
// element type writes: truss 1 row and 3 tail values; beam 12 rows, no tail or the 401 of BEAMX;
// plane 1 row or 4 per stress point up to 20, a stress point mask; solid 6 or 12 rows, a face
// 0..6; shell 6 rows, 30 ND + 50 values, 3 or 4 corners; boundary 2 rows, no tail. Checked
// before any tail value is turned into an integer.
bool stress_record_fits_type(int element_type, const ElementStressRecord& record);

// The case heading of the current pass: static load case, mode, or combination.
std::string element_case_heading(const StresRun& run);

// The heading of group `group` from its header record.
std::string element_group_heading(const GroupHeader& header, int group);

// The column heading lines of an element type.
std::vector<std::string> element_column_headings(int element_type);

}  // namespace klt
