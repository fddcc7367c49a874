// The job loop and the end of a job.
#include "job/job_loop.hpp"

#include "job/command_reader.hpp"
#include "job/file_commands.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/user_stop.hpp"
#include "platform/ui.hpp"

#include <string>
#include <system_error>

namespace klt {

void run_job(Job& job, const ModuleTable& modules) {
    job.linked_masses.clear();  // a job started at SOLVE has run no element module
    for (;;) {
        const int type = read_next_command(job, modules);
        if (type < 1 || type > static_cast<int>(module_keywords.size())) return;
        if (module_keywords[type - 1].empty()) continue;
        try {
            modules.run(type, job);
        } catch (const UserStop&) {
            // As the stop command: the next call ends the job with the user's stop message.
            job.shared.set_run_option(1, 1);
        }
    }
}

void end_job(Job& job) {
    job.shared.main_loop_state = 0;
    job.units.close_each();  // a held record that cannot be written is an error, not a quiet loss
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

void delete_work_files(Job& job) { delete_job_work_files(job); }

}  // namespace klt
