// Fatal input/output failure of a file: names the file, the unit and the operation.
#pragma once
#include <stdexcept>
#include <string>

namespace klt {

class IoError : public std::runtime_error {
public:
    IoError(const std::string& file, int unit, const std::string& operation, const std::string& reason)
        : std::runtime_error("errore di I/O: file " + file + ", unita' " + std::to_string(unit) + ", " +
                             operation + ": " + reason) {}
};

}  // namespace klt
