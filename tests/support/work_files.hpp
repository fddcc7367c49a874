// Reading a finished job's work files back in tests.
#pragma once
#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "solver/dense_pencil.hpp"

#include <filesystem>
#include <span>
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

// The pencil a finished job assembled: K from its element stiffness records, the mass diagonal
// that SOLVE stored in its eigen results file.
struct JobPencil {
    ModuleStatusBlock status;
    testing::Dense k{0};
    std::vector<double> m;  // one per equation
};

inline JobPencil job_pencil(const std::filesystem::path& dir) {
    JobPencil p;
    RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    p.status = read_module_status_block(control);
    const int neq = p.status.equation_count;
    p.k = testing::Dense(neq);
    RecordFile elements = RecordFile::open_sequential(dir / "job.010", 10, FileStatus::old_file);
    for (int n = 0; n < p.status.element_count; ++n) {
        const ElementStiffnessRecord r = read_stiffness_record(elements, RecordLimits{});
        if (r.inactive()) continue;
        for (int c = 0; c < r.nd(); ++c)
            for (int i = 0; i <= c; ++i) {
                const int a = r.location[i] - 1, b = r.location[c] - 1;
                if (a < 0 || b < 0) continue;
                // Two freedoms on one equation (a tie's appended rotations) add both halves.
                const double v = r.values[std::size_t(c) * (c + 1) / 2 + i];
                p.k(a, b) += v;
                if (i != c) p.k(b, a) += v;
            }
    }
    p.m.resize(std::size_t(p.status.block_count) * p.status.block_size);
    RecordFile results = RecordFile::open_sequential(dir / "job.009", 9, FileStatus::old_file);
    for (int b = 0; b < p.status.block_count; ++b)
        results.read(std::span(p.m).subspan(std::size_t(b) * p.status.block_size, std::size_t(p.status.block_size)));
    p.m.resize(std::size_t(neq));
    return p;
}

}  // namespace klt::test
