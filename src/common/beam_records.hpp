// The records a BEAMX element adds to the element stress file: the 401-value tail of its stress
// record and, for an element with stations, the station record that follows it.
#pragma once
#include "platform/record_file.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace klt {

inline constexpr int max_beam_stations = 9;
inline constexpr int beam_station_quantities = 18;  // N, V2, V3, T, M2, M3, u1..u3, θ1..θ3, p2, p3, 4 zeros
inline constexpr int beam_end_values = 12;          // forces and displacements at end I
inline constexpr int beam_tail_size = 401;
// Influence table (9 stations x 18 x 12), station load table (9 x 8 sets x 18), 9 positions.
inline constexpr int beam_influence_values = max_beam_stations * beam_station_quantities * beam_end_values;
inline constexpr int beam_station_load_values = max_beam_stations * 8 * beam_station_quantities;
inline constexpr int beam_station_record_size = beam_influence_values + beam_station_load_values + max_beam_stations;

// Tail of a BEAMX stress record, after its 12 ND recovery values and 96 load-set terms:
//   offset  count  value
//        0      9  axes T, 3 x 3 by columns (row k = local axis k)
//        9    144  end transform E, 12 x 12 by columns
//      153    144  node stiffness before condensation, 12 x 12 by columns
//      297     96  fixed-end forces before condensation, 12 per load set A..H
//      393      1  flexible length
//      394      2  Beta2, Beta3
//      396      1  station count
//      397      2  nodes I and J
//      399      2  release codes RELI, RELJ
// The integers are stored as reals.
struct BeamStressTail {
    std::array<double, 9> axes{};
    std::array<double, 144> end_transform{};
    std::array<double, 144> node_stiffness{};
    std::array<double, 96> fixed_end_forces{};
    double flexible_length = 0;
    double beta2 = 0;
    double beta3 = 0;
    int station_count = 0;
    int node_i = 0;
    int node_j = 0;
    int release_i = 0;
    int release_j = 0;
};

std::array<double, beam_tail_size> encode_beam_tail(const BeamStressTail& tail);

// Stored integers are truncated toward zero. Nothing when one falls outside its range (station
// count 0..9, nodes from 1, release codes 0..999999) or is not a number: the record is damaged.
std::optional<BeamStressTail> decode_beam_tail(std::span<const double, beam_tail_size> values);

// Station record layout: NV, NW, NNZ, the NW bitmap words, then the NNZ kept values of the
// beam_station_record_size values (influence table, station load table, positions).
void write_station_record(RecordFile& file, std::span<const double> values);

// The unpacked values; a record whose counts or bitmap disagree raises IoError.
std::vector<double> read_station_record(RecordFile& file);

}  // namespace klt
