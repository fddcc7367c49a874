// The second element stress record of a beam with stations: its influence table, station load
// table and station positions as a packed vector without an element head.
#pragma once
#include "platform/record_file.hpp"

#include <span>
#include <vector>

namespace klt {

// Layout: NV, NW, NNZ, the NW bitmap words, then the NNZ kept values.
void write_station_record(RecordFile& file, std::span<const double> values);

// The unpacked values; a record whose counts or bitmap disagree raises IoError.
std::vector<double> read_station_record(RecordFile& file);

}  // namespace klt
