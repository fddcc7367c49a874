// The program thread: start-up, the main loop, and the one place where a failed job ends.
#include "job/program.hpp"

#include "common/control_file.hpp"
#include "job/card_reader.hpp"
#include "job/error_report.hpp"
#include "job/fatal_error.hpp"
#include "job/job.hpp"
#include "job/job_loop.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/solver_error.hpp"
#include "job/usage.hpp"
#include "platform/io_error.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace klt {

namespace {

// Serves the window's requests until a command-line job has ended.
int serve(Job& job, const ModuleTable& modules, const Dialogs& dialogs) {
    SharedWords& words = job.shared;
    if (!job.settings.batch && !job.ui.interactive()) {
        job.ui.notice(usage_line());
        return exit_no_job;
    }
    for (;;) {
        int expected = 1;
        if (words.main_loop_state.compare_exchange_strong(expected, -1)) {
            run_job(job, modules);
            // What follows a stray line never ran: scripts must notice.
            if (job.settings.batch) return job.settings.stray_line ? exit_stray_line : 0;
        }
        expected = 2;
        if (words.main_loop_state.compare_exchange_strong(expected, -2)) {
            if (dialogs.run_parameters) dialogs.run_parameters(job);
            words.main_loop_state = 0;
        }
        expected = 3;
        if (words.main_loop_state.compare_exchange_strong(expected, -3)) {
            if (dialogs.delete_files) dialogs.delete_files(job);
            words.main_loop_state = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Ending closes every unit, so the report keeps everything up to the last line.
void close_everything(Job& job) noexcept {
    job.units.close_all();
    try {
        job.listing.close_report();
    } catch (const IoError&) {
    }
}

}  // namespace

int main_program(const ProgramEnvironment& environment, Ui& ui, SharedWords& words, const ModuleTable& modules,
                 const Dialogs& dialogs) {
    words.frame_gate = 0;
    words.child_gate = 0;
    words.close_confirmation = 0;

    ModuleStatusBlock status;
    Listing listing(ui, words, status);
    UnitTable units;
    CardReader cards;
    JobSettings settings;
    Job job{units, cards, listing, status, words, settings, ui};

    try {
        ui.subclass_windows(words);
        start_up(environment, job);
        ui.set_base_folder(job.settings.base_folder);
        listing.attach_screen(ui.set_up_window(words));
        const int status_code = serve(job, modules, dialogs);
        close_everything(job);
        return status_code;
    } catch (const SolverError& e) {
        try {
            show_solver_error(ui, listing, e.code());
        } catch (const IoError& io) {
            ui.notice(io.what());
        }
        close_everything(job);
        return std::clamp(std::abs(e.code()), 1, 255);
    } catch (const FatalJobError& e) {
        try {
            show_fatal_error(ui, listing, e.what());
        } catch (const IoError& io) {
            ui.notice(io.what());
        }
        close_everything(job);
        return exit_fatal;
    } catch (const IoError& e) {
        ui.notice(e.what());
        close_everything(job);
        return exit_fatal;
    } catch (const std::exception& e) {
        // Our own fault, but the user still learns that the job did not end and why.
        ui.notice(std::string("Errore interno: ") + e.what());
        close_everything(job);
        return exit_fatal;
    } catch (...) {
        ui.notice("Errore interno");
        close_everything(job);
        return exit_fatal;
    }
}

}  // namespace klt
