// A job that cannot go on for a reason without an error number: a keyword or command not built in.
#pragma once
#include <stdexcept>
#include <string>

namespace klt {

class FatalJobError : public std::runtime_error {
public:
    explicit FatalJobError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace klt
