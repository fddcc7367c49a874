// A module's way to end the job at the user's word, as the stop command does between modules.
#pragma once
#include <exception>

namespace klt {

// Thrown from inside a module; the job loop ends the job as stopped by the user: the module's
// status block is not written back, the report closes with "Esecuzione Interrotta dall'Utente"
// and the program's exit status is 0.
class UserStop : public std::exception {
public:
    const char* what() const noexcept override { return "user stop"; }
};

[[noreturn]] inline void stop_job_by_user() { throw UserStop{}; }

}  // namespace klt
