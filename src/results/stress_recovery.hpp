// Element stress recovery: the unpacked element stress record split into its parts, and the
// stress rows, shell corners and beam ends and stations of one load case or mode.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "common/beam_records.hpp"
#include "common/element_records.hpp"

namespace klt {

inline constexpr int load_set_count = 8;     // element load sets A to H
inline constexpr int beam_block_size = beam_station_quantities;  // forces, displacements, pressures of a section

enum StressRecoveryError : int { beam_release_singular = 69 };

// The tail a BEAMX element adds, and its station tables when it has stations.
struct BeamRecoveryTail : BeamStressTail {
    // Second record (station_count > 0 only).
    std::vector<double> influence;                // per station 18 x 12, quantity fastest
    std::vector<double> station_loads;            // per station 8 sets of 18 quantities
    std::array<double, max_beam_stations + 1> positions{};  // x_1..x_M, then the flexible length
};

// One element stress record after unpacking (the read mode of the recovery).
struct ElementStressData {
    int element_type = 0;
    int freedom_count = 0;           // ND
    int row_count = 0;               // NS; 0 for an inactive element
    int material = 0;
    std::vector<int> location;       // equation per freedom, 0 without one
    std::vector<double> recovery;    // S, NS x ND by freedom columns
    std::vector<double> load_terms;  // L, NS per load set
    // Tails by element type.
    std::array<double, 3> truss{};   // E, A, r/L
    int stress_point_mask = 0;       // plane
    int face_code = 0;               // solid
    std::vector<double> corner_recovery;  // shell C: per freedom, row r = 1..6, corner 1..4 fastest
    double thickness = 0;            // shell
    int corner_count = 0;            // shell
    std::optional<BeamRecoveryTail> beam;  // BEAMX; a BEAM record has no tail

    // What the read mode returns: stations of a beam, corners of a shell, else 0.
    int station_or_corner_count() const;
};

// Splits an unpacked element stress record. `values` are the NV unpacked values; a record shorter
// than its type needs raises IoError. An inactive element (ns = 0) keeps only its head.
ElementStressData decode_element_stress(int element_type, int freedom_count, int row_count, int material,
                                        std::span<const int> location, std::span<const double> values);

// The same from a record as read from the element stress file.
ElementStressData decode_element_stress(int element_type, const ElementStressRecord& record);
// Both into `e`, whose arrays are reused from element to element.
void decode_element_stress(int element_type, int freedom_count, int row_count, int material,
                           std::span<const int> location, std::span<const double> values, ElementStressData& e);
void decode_element_stress(int element_type, const ElementStressRecord& record, ElementStressData& e);

// Adds a BEAMX element's second record (3249 unpacked values): tables and station positions.
void decode_beam_stations(BeamRecoveryTail& beam, std::span<const double> values);

// Stress rows of one case or mode: rows = sum_s L(., s) f_s + S u(LM). `solution` is indexed by
// equation number - 1; `factors` holds the case's 8 load-set factors, or is empty for a mode.
void recover_stress_rows(const ElementStressData& e, std::span<const double> solution,
                         std::span<const double> factors, std::span<double> rows);

// Shell corner blocks (18 values each, first 6 used): the load-set terms of the rows plus C(k) u(LM).
void recover_shell_corners(const ElementStressData& e, std::span<const double> solution,
                           std::span<const double> factors, std::span<double> blocks);

// Beam end I, end J and station blocks, 18 values each.
struct BeamSections {
    std::array<double, beam_block_size> end_i{};
    std::array<double, beam_block_size> end_j{};
    std::vector<std::array<double, beam_block_size>> stations;
};

// A BEAMX element's ends and stations. `rows` are its 12 stress rows, `node_values` the six global
// values of node I then node J for this case (already times the modal coefficient where one applies),
// `factors` the case's load-set factors or empty for a mode. Raises 69 when the release stiffness
// cannot be inverted.
BeamSections recover_beam_sections(const BeamRecoveryTail& beam, std::span<const double, 12> rows,
                                   std::span<const double, 12> node_values, std::span<const double> factors);

// End displacements for the released freedoms: d solves the release system built from the node
// stiffness, the end displacements in element axes and the summed fixed-end forces. Error 69 on a
// zero pivot.
std::array<double, 12> solve_beam_releases(const BeamRecoveryTail& beam, const std::array<double, 12>& d,
                                           const std::array<double, 12>& fixed_end_sum);

}  // namespace klt
