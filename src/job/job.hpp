// What every analysis module may touch: files, cards, listing, status block, names and options.
#pragma once
#include "common/control_file.hpp"
#include "common/work_units.hpp"
#include "job/linked_mass_terms.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace klt {

class CardReader;
class Listing;
class Ui;

constexpr int input_unit = 5;
constexpr int listing_unit = 6;
constexpr int job_control_unit = work_unit::job_control;
constexpr int work_file_count = 10;

// The job's names and settings from the command line or the job dialog.
struct JobSettings {
    std::filesystem::path base_folder;     // holds the job folders
    std::filesystem::path job_folder;      // the job's folder
    std::filesystem::path current_folder;  // job files are named relative to it
    std::string job_name;                  // every job file is this name plus an extension
    std::string input_extension = ".DAT";
    std::string keyword;      // the start keyword, then the keyword of the last line read
    std::string input_name;   // the input file, relative to the current folder
    std::string output_name;  // the report file; blank, "NUL" or a device name: no report
    bool batch = false;       // the job came from the command line; the program ends with it
    bool stray_line = false;  // the job ended at a line that is no keyword, comment or command
    // Entry 5 (index 4) the interface mode; entry 6 (index 5) the INPUT control card's 8th value.
    std::array<std::int64_t, 32> start_up_table{};

    int interface_mode() const { return static_cast<int>(start_up_table[4]); }
    JobControlRecord control_record(const SharedWords& words) const;
};

struct Job {
    UnitTable& units;          // open work files by unit number
    CardReader& cards;         // the input file (unit 5), one card at a time
    Listing& listing;          // report and screen
    ModuleStatusBlock& status; // read at module start, written back at a normal end
    SharedWords& shared;       // run options and the words the window side shares
    JobSettings& settings;
    Ui& ui;
    // What the rigid links of the element masses of this run put beside the mass diagonal (ties,
    // and rigid zones the masses hang from); SOLVE measures it. Cleared with the element files and
    // at a job's start.
    LinkedMassTerms linked_masses{};

    // <job>.001 .. <job>.010: work file `unit` (1..10) in the current folder.
    std::filesystem::path work_file(int unit) const;
    std::filesystem::path job_control_file() const { return work_file(job_control_unit); }
    std::filesystem::path results_file() const;  // <job>.RST
    std::filesystem::path path_of(std::string_view name) const;  // a name in the current folder

    std::int32_t run_option(int number) const { return shared.run_option(number); }
    void show_status(std::string_view text) const;  // the module's name in the status bar
};

}  // namespace klt
