// The analysis modules by command type, and the file commands, filled in at start-up.
#include "job/module_table.hpp"

#include "job/fatal_error.hpp"
#include "job/job.hpp"
#include "platform/record_file.hpp"

#include <string>

namespace klt {

int command_type_of(std::string_view keyword) {
    if (keyword.empty()) return 0;
    for (std::size_t i = 0; i < module_keywords.size(); ++i)
        if (module_keywords[i] == keyword) return static_cast<int>(i) + 1;
    return 0;
}

void ModuleTable::add(int command_type, ModuleEntry entry) { modules_.at(command_type - 1) = std::move(entry); }

bool ModuleTable::has(int command_type) const {
    return command_type >= 1 && command_type <= static_cast<int>(modules_.size()) && modules_[command_type - 1];
}

void ModuleTable::run(int command_type, Job& job) const {
    if (!has(command_type))
        throw FatalJobError("Modulo " + std::string(module_keywords.at(command_type - 1)) + " non Disponibile");
    modules_[command_type - 1](job);
    job.units.flush_all();  // the next file command or program may read what the module wrote
}

void ModuleTable::run_file_command(Job& job, int entry, std::string_view raw_line) const {
    if (!file_commands_)
        throw FatalJobError("Comando " + std::string(file_command_keywords.at(entry - 1)) + " non Disponibile");
    job.units.flush_all();  // renamed, copied or read by another program: the file must be whole
    file_commands_(job, entry, raw_line);
}

void ModuleTable::run_dos_block(Job& job) const {
    if (!dos_block_) throw FatalJobError("Comando DOS non Disponibile");
    job.units.flush_all();
    dos_block_(job);
}

}  // namespace klt
