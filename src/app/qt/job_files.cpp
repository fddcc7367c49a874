// Job files as the dialogs see them: job folders, input files, titles and the files a deletion covers.
#include "app/qt/job_files.hpp"

#include "common/utilities.hpp"
#include "platform/file_deletion.hpp"
#include "platform/io_error.hpp"
#include "platform/text_input.hpp"

#include <algorithm>
#include <fnmatch.h>
#include <system_error>

namespace klt {

namespace {

namespace fs = std::filesystem;

// Searches folders and input files on behalf of the dialogs. files_of supplies the sorted regular
// files from which list_jobs picks inputs and select_job_files picks what a deletion would cover;
// a folder that cannot be opened counts as empty. A job's name is the part of a file name before
// its first dot. select_job_files only collects, and its result goes to delete_listed_files, which
// looks the files up again on disk before removing them.
constexpr std::size_t title_columns = 72;

std::string name_of(const fs::path& path) { return path.filename().string(); }

// a < b with the shorter one padded with blanks, as fixed-width name fields compare.
bool padded_less(std::string_view a, std::string_view b) {
    // Padding makes "A" and "A  " equal, so neither is less than the other.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 127 sort after plain letters and not before them.
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb;
    }
    return false;
}

// Case is ignored, so *.DAT matches beam.dat.
bool matches(const std::string& name, const char* mask) { return ::fnmatch(mask, name.c_str(), FNM_CASEFOLD) == 0; }

std::vector<fs::directory_entry> files_of(const fs::path& folder) {
    std::vector<fs::directory_entry> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry);
    // A directory is read in no particular order; sorting by name gives the dialogs a stable list.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return name_of(a.path()) < name_of(b.path()); });
    return files;
}

}  // namespace

std::vector<std::string> list_job_folders(const fs::path& base_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base_folder, ec)) {
        const std::string name = name_of(entry.path());
        // A job folder ends in an underscore, which is dropped for display: ponte_ becomes ponte.
        // The length test skips a folder called just _, whose name would be empty.
        if (name.size() > 1 && name.back() == '_' && entry.is_directory(ec)) names.push_back(name.substr(0, name.size() - 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<JobEntry> list_jobs(const fs::path& folder, std::string_view extension) {
    std::vector<JobEntry> jobs;
    const std::string mask = "*" + std::string(extension);
    for (const auto& entry : files_of(folder)) {
        const std::string name = name_of(entry.path());
        if (!matches(name, mask.c_str())) continue;
        jobs.push_back({name.substr(0, name.find('.')), entry.path()});
    }
    // Order by file name is not order by job name: a-b.dat comes before a.dat because - sorts
    // before the dot, yet a comes before a-b. The stable sort keeps files with equal names in file
    // order.
    std::stable_sort(jobs.begin(), jobs.end(), [](const JobEntry& a, const JobEntry& b) { return a.name < b.name; });
    return jobs;
}

// Gives the smallest of the working name and the listed names: BEAM with ARCH and FRAME listed
// gives ARCH, and with only FRAME listed it stays BEAM. A blank working name gives nothing.
std::optional<std::string> shown_job_name(const std::vector<JobEntry>& jobs, std::string_view working_name) {
    if (trim_right(working_name).empty()) return std::nullopt;
    std::string shown(working_name);
    for (const JobEntry& job : jobs)
        if (padded_less(job.name, shown)) shown = job.name;
    return shown;
}

std::string read_job_title(const fs::path& input_file) {
    TextInput input;
    try {
        input = TextInput::open(input_file);
    } catch (const IoError&) {
        return {};
    }
    std::string line;
    while (input.next_line(line)) {
        // Padding to eight columns lets a line holding just INPUT match, while INPUTS does not.
        // Lines before the card, such as comments, are passed over.
        line.resize(std::max<std::size_t>(line.size(), 8), ' ');
        if (line.compare(0, 8, "INPUT   ") != 0) continue;
        if (!input.next_line(line)) return {};
        // The title is the line right after the INPUT card, cut to 72 columns and without trailing
        // blanks.
        return std::string(trim_right(std::string_view(line).substr(0, std::min(line.size(), title_columns))));
    }
    return {};
}

// Goes through the wanted kinds in turn, so the result is grouped by work, report and results
// files and sorted by name within each.
FileSelection select_job_files(const fs::path& folder, std::string_view job_name, FileKinds kinds, DeleteScope scope) {
    const std::string current = to_upper(trim_right(job_name));
    const auto files = files_of(folder);
    FileSelection selection;
    const std::pair<bool, const char*> masks[] = {
        {kinds.work, "*.0*"}, {kinds.report, "*.OUT"}, {kinds.results, "*.RST"}};
    for (const auto& [wanted, mask] : masks) {
        if (!wanted) continue;
        for (const auto& entry : files) {
            const std::string name = name_of(entry.path());
            if (!matches(name, mask)) continue;
            // Both sides are in upper case, so beam.008 belongs to job BEAM.
            const bool own = to_upper(name.substr(0, name.find('.'))) == current;
            if ((scope == DeleteScope::current_job && !own) || (scope == DeleteScope::all_but_current && own)) continue;
            std::error_code ec;
            const std::uintmax_t size = entry.file_size(ec);
            // A file whose size cannot be read is still listed and adds 0 to the total.
            selection.files.push_back({entry.path(), ec ? 0 : size});
            selection.total_bytes += ec ? 0 : size;
        }
    }
    return selection;
}

int delete_listed_files(const FileSelection& selection) {
    // The rules of every deletion (no links, no hidden or read-only files, nothing replaced since
    // it was found) come with the shared helper; this picks the listed names out of its finds.
    int deleted = 0;
    // Collects each parent folder once, so that every folder is searched a single time below.
    std::vector<fs::path> folders;
    for (const ListedFile& file : selection.files)
        if (std::find(folders.begin(), folders.end(), file.path.parent_path()) == folders.end())
            folders.push_back(file.path.parent_path());
    for (const fs::path& folder : folders) {
        std::vector<DeletableFile> listed;
        for (DeletableFile& found : find_deletable_files(folder, NameMask("*"))) {
            // Folder and name must both match, so an equal name in another folder is not taken. A
            // listed file that has gone since is simply not found and not counted.
            const bool wanted = std::any_of(selection.files.begin(), selection.files.end(), [&](const ListedFile& f) {
                return f.path.parent_path() == folder && name_of(f.path) == found.name;
            });
            if (wanted) listed.push_back(std::move(found));
        }
        deleted += delete_files(folder, listed);
    }
    return deleted;
}

}  // namespace klt
