// Job file names and the job control record built from the job's settings.
#include "job/job.hpp"

#include "platform/ui.hpp"

#include <cstdio>

namespace klt {

JobControlRecord JobSettings::control_record(const SharedWords& words) const {
    return JobControlRecord{keyword, input_name, output_name, words.run_option_values()};
}

std::filesystem::path Job::work_file(int unit) const {
    // Two digits after ".0" give ".001" for unit 1 and ".010" for unit 10, five bytes with the
    // closing null.
    char extension[8];
    std::snprintf(extension, sizeof extension, ".0%02d", unit);
    return path_of(settings.job_name + extension);
}

std::filesystem::path Job::results_file() const {
    // Modes 1 and 2 use one fixed name, so jobs in the same current folder share that results
    // file.
    const int mode = settings.interface_mode();
    return path_of(mode == 1 || mode == 2 ? std::string("KLTTAPE6") : settings.job_name + ".RST");
}

// An absolute name replaces the current folder, as the path operator / does.
std::filesystem::path Job::path_of(std::string_view name) const { return settings.current_folder / name; }

void Job::show_status(std::string_view text) const { ui.set_status_text(text); }

}  // namespace klt
