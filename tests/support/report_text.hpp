// Reading a report back in tests: its lines, its last printed line, the code a call raises.
#pragma once
#include "job/solver_error.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace klt::test {

inline std::vector<std::string> report_lines(const std::string& report) {
    std::vector<std::string> out;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The last line that is not blank.
inline std::string last_report_line(const std::string& report) {
    auto all = report_lines(report);
    while (!all.empty() && all.back().find_first_not_of(' ') == std::string::npos) all.pop_back();
    return all.empty() ? std::string{} : all.back();
}

// The solver error code `f` raises, 0 when it returns.
inline int solver_error_code(auto&& f) {
    try {
        f();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace klt::test
