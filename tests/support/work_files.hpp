// Reading a finished job's work files back in tests.
#pragma once
#include "common/element_records.hpp"
#include "platform/record_file.hpp"

#include <filesystem>
#include <vector>

namespace klt::test {

// The element stress records of a `<job>.001` without beam station records, group headers skipped.
inline std::vector<ElementStressRecord> element_stress_records(const std::filesystem::path& path) {
    auto file = RecordFile::open_sequential(path, 1, FileStatus::old_file);
    std::vector<ElementStressRecord> records;
    while (file.next_record_length() >= 0) {
        if (file.next_record_length() == 14 * 4) file.skip_record();  // group header
        else records.push_back(read_stress_record(file, {}));
    }
    return records;
}

}  // namespace klt::test
