// Reading a report back in tests: its lines, its last printed line, the code a call raises.
#pragma once
#include "job/solver_error.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <optional>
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

// The rows of a table: after its title, a blank, the heading lines and a blank, up to the next
// blank line.
inline std::vector<std::string> table_rows(const std::string& report, const std::string& title) {
    const auto all = report_lines(report);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != title) continue;
        std::size_t j = i + 2;
        while (j < all.size() && !all[j].empty()) ++j;
        for (++j; j < all.size() && !all[j].empty(); ++j) rows.push_back(all[j]);
        break;
    }
    return rows;
}

// The first line that starts with `prefix`, empty when none.
inline std::string line_starting(const std::string& report, const std::string& prefix) {
    for (const auto& line : report_lines(report))
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

// The report line of a solver error.
inline std::string solver_error_line(int code) {
    std::string number = std::to_string(code);
    return "Messaggio di Errore del Solutore - Codice di Errore =" + std::string(4 - number.size(), ' ') + number +
           " - Esecuzione Terminata";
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

// The titles of a load case's tables (the case in four columns): node displacements, support
// reactions and element results.
inline std::string case_title(const std::string& title, int load_case) {
    const std::string number = std::to_string(load_case);
    return title + std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number;
}
inline std::string displacement_heading(int load_case) {
    return case_title("SPOSTAMENTI E ROTAZIONI NODALI - CARICO", load_case);
}
inline std::string reaction_heading(int load_case) {
    return case_title("REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.", load_case);
}
inline std::string element_heading(int load_case) {
    return case_title("OUTPUT SFORZI - CONDIZIONE DI CARICO N.", load_case);
}

using NodeValues = std::map<int, std::array<double, 6>>;  // node: X, Y, Z, XX, YY, ZZ

// A "1.2345D+02" field; a blank field is 0.
inline double report_number(std::string text) {
    for (char& c : text)
        if (c == 'D') c = 'E';
    return text.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(text);
}

inline bool is_node_row(const std::string& line) {
    const std::string number = line.substr(0, 5);
    return line.size() > 5 && number.find_first_not_of(' ') != std::string::npos &&
           number.find_first_not_of(" 0123456789") == std::string::npos;
}

// The rows of the node table under `title`: node number in 5 columns, six values of 12.
inline NodeValues node_table(const std::string& report, const std::string& title) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line != title) {}
    NodeValues table;
    while (std::getline(in, line) && line.rfind(" Nodo", 0) != 0) {}
    std::getline(in, line);  // blank
    // Rows end at a blank line, a form feed or the totals line.
    while (std::getline(in, line) && is_node_row(line)) {
        line.resize(77, ' ');
        std::array<double, 6> values{};
        for (int k = 0; k < 6; ++k) values[k] = report_number(line.substr(5 + 12 * k, 12));
        table[std::stoi(line.substr(0, 5))] = values;
    }
    return table;
}

// The row of `node` in the node table under `heading`, across page breaks; blank columns read 0.
inline std::optional<std::array<double, 6>> node_row(const std::string& report, const std::string& heading, int node) {
    auto at = report.find("\n" + heading + "\n");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(report.substr(at + 1));
    std::string line;
    std::getline(in, line);
    char label[16];
    std::snprintf(label, sizeof label, "%5d", node);
    while (std::getline(in, line)) {
        if (line.starts_with("OUTPUT SFORZI") || line.starts_with("REAZIONI") || line.starts_with("SPOSTAMENTI"))
            break;
        if (line.size() < 6 || line.compare(0, 5, label) != 0 || line[5] != ' ') continue;
        line.resize(5 + 6 * 12, ' ');
        std::array<double, 6> v{};
        for (std::size_t k = 0; k < 6; ++k) v[k] = report_number(line.substr(5 + 12 * k, 12));
        return v;
    }
    return std::nullopt;
}

// The BEAM element table under `title`: per element, end I's six forces then end J's (the line
// after the element's, which carries its material).
inline std::map<int, std::array<double, 12>> beam_end_forces(const std::string& report, const std::string& title) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line != title) {}
    while (std::getline(in, line) && line.rfind(" Mat.", 0) != 0) {}
    std::map<int, std::array<double, 12>> table;
    std::string end_j;
    while (std::getline(in, line) && (line.empty() || is_node_row(line))) {
        if (line.empty() || !std::getline(in, end_j)) continue;
        std::array<double, 12> forces{};
        line.resize(77, ' ');
        end_j.resize(77, ' ');
        for (int k = 0; k < 6; ++k) {
            forces[k] = report_number(line.substr(5 + 12 * k, 12));
            forces[6 + k] = report_number(end_j.substr(5 + 12 * k, 12));
        }
        table[std::stoi(line.substr(0, 5))] = forces;
    }
    return table;
}

}  // namespace klt::test
