// Job files as the dialogs see them: job folders, input files, titles and the files a deletion covers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// An input file of a folder: the name shown (up to the first ".") and the real file.
struct JobEntry {
    std::string name;
    std::filesystem::path file;
};

// Subfolders of the base folder whose names end in "_", shown without it, in name order.
std::vector<std::string> list_job_folders(const std::filesystem::path& base_folder);
// Files of the folder whose extension is `extension` in any case, in order of their shown names.
std::vector<JobEntry> list_jobs(const std::filesystem::path& folder, std::string_view extension);
// The shown job: the first listed name in character-code order, unless the working name comes
// before all of them; a blank working name shows nothing. Names compare as if blank-padded.
std::optional<std::string> shown_job_name(const std::vector<JobEntry>& jobs, std::string_view working_name);
// First 72 characters of the line after the first line whose first 8 are "INPUT   "; blank when
// the file cannot be read or has no such line.
std::string read_job_title(const std::filesystem::path& input_file);

// Which files a deletion covers.
enum class DeleteScope { current_job = 1, all_jobs = 2, all_but_current = 3 };
struct FileKinds {
    bool work = false;     // *.0*
    bool report = false;   // *.OUT
    bool results = false;  // *.RST
};
struct ListedFile {
    std::filesystem::path path;
    std::uintmax_t size = 0;
};
struct FileSelection {
    std::vector<ListedFile> files;  // kinds in the order work, report, results; names in order
    std::uintmax_t total_bytes = 0;
};

// Masks match without regard to case; a file's name up to its first "." is compared with the job
// name, both in capitals.
FileSelection select_job_files(const std::filesystem::path& folder, std::string_view job_name, FileKinds kinds,
                               DeleteScope scope);
// Deletes the listed files by the rules of every deletion: folders, links, hidden (leading ".")
// and read-only (no owner write) files stay. Returns how many went.
int delete_listed_files(const FileSelection& selection);

}  // namespace klt
