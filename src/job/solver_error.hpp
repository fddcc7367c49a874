// The one error type of the analysis: a numbered solver error that ends the program.
#pragma once
#include <exception>

namespace klt {

class SolverError : public std::exception {
public:
    explicit SolverError(int code) : code_(code) {}
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return "solver error"; }

private:
    int code_;
};

// Raises the numbered error; the program's top level shows the box, prints the report line and ends.
[[noreturn]] inline void report_solver_error(int code) { throw SolverError(code); }

}  // namespace klt
