// The job loop and the end of a job.
#include "job/job_loop.hpp"

#include "job/command_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "platform/ui.hpp"

#include <string>
#include <system_error>

namespace klt {

void run_job(Job& job, const ModuleTable& modules) {
    for (;;) {
        const int type = read_next_command(job, modules);
        if (type < 1 || type > static_cast<int>(module_keywords.size())) return;
        if (!module_keywords[type - 1].empty()) modules.run(type, job);
    }
}

void end_job(Job& job) {
    job.shared.main_loop_state = 0;
    job.units.close_all();
    const std::string message =
        job.run_option(1) > 0 ? "Esecuzione Interrotta dall'Utente" : "Esecuzione Terminata Regolarmente";
    job.listing.list_line("", 1, 0);
    job.listing.list_line(message, 0, style_red);
    job.listing.page_check(report_only);
    if (!job.settings.batch) job.ui.message_box("Termine Esecuzione", message, BoxIcon::warning, BoxButtons::ok);
    if (job.run_option(5) == 1) delete_work_files(job);
    if (!job.settings.batch) {
        job.ui.set_menu_state(MenuItem::open, MenuState::enabled);
        job.ui.set_menu_state(MenuItem::stop, MenuState::grayed);
    }
}

void delete_work_files(Job& job) {
    const std::string prefix = job.settings.job_name + ".0";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(job.settings.current_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !entry.is_regular_file(ec)) continue;
        const auto perms = entry.status(ec).permissions();
        if ((perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) continue;  // read-only
        std::filesystem::remove(entry.path(), ec);                 // one that cannot go is skipped
    }
}

}  // namespace klt
