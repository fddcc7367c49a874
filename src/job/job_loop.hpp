// The job loop and the end of a job.
#pragma once

namespace klt {

struct Job;
class ModuleTable;

// Runs the modules of the job one keyword after another until the job ends.
void run_job(Job& job, const ModuleTable& modules);

// End message, end box (interactive jobs), work files deleted when run option 5 is 1, menus.
void end_job(Job& job);

// Deletes <job>.0* of the current folder; folders and read-only files are left alone.
void delete_work_files(Job& job);

}  // namespace klt
