// The command reader: walks the input file from one module keyword to the next.
#pragma once
#include <string>
#include <string_view>

namespace klt {

struct Job;
class ModuleTable;

// The command type of the next module keyword, prepared for its module (page counters, job
// control file for INPUT, report and banner before the job's first module); 0 when the job has
// ended ("END", the end of the input, a line that names no module, or a stop request).
int read_next_command(Job& job, const ModuleTable& modules);

// Echoes a line of the input file into the listing as read (style 3), as comments and file
// commands are.
void echo_input_line(Job& job, std::string_view raw_line);

// The keyword a line names: its first 32 columns after leading blanks, trailing blanks dropped.
std::string keyword_of(std::string_view line);

// Device names that mean "no report".
bool is_device_name(std::string_view name);

}  // namespace klt
