// Byte-for-byte guard of every job the tests run: what a run leaves is checked against a table.
#include "support/job_guard.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace klt::test {
namespace {

namespace fs = std::filesystem;

// Identifies a job by a hash of its arguments and of its folder before the run, then compares what
// the run left with the lines recorded under that key. The caller takes a snapshot before the job
// and calls guard_job_run afterwards, while the folder still holds the results. Dates, times and
// local paths are masked before hashing, in arguments and files alike. With KELTRANO_RECORD_JOBS
// set, the lines are appended to a file in that folder and nothing is compared. Changing the
// masks, the hash or the key layout makes recorded lines stop matching.
const fs::path job_table = fs::path(KELTRANO_SOURCE) / "tests" / "jobs" / "job_checksums.txt";

// Replaces every `from` followed by `digits` (a pattern of '9' for a digit, other characters as
// they are) by `from` + `to`; `to` is as long as `digits`.
void mask_after(std::string& bytes, std::string_view from, std::string_view digits, std::string_view to) {
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        const auto start = at + from.size();
        // A match too near the end stops the search, since later ones have even less room.
        if (start + digits.size() > bytes.size()) return;
        bool fits = true;
        for (std::size_t i = 0; i < digits.size() && fits; ++i) {
            const char c = bytes[start + i];
            // The cast matters because isdigit is undefined for negative values other than EOF,
            // which a plain char above 127 can become.
            fits = digits[i] == '9' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == digits[i];
        }
        if (fits) bytes.replace(start, to.size(), to);
    }
}

void replace_all(std::string& bytes, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so the loop below would not end.
    if (from.empty()) return;
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A name in the table is one word.
std::string table_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The percent sign is escaped too, so that two names cannot share one form: "a b" becomes
        // a%20b, while a name that already reads a%20b becomes a%2520b.
        if (c == '%') out += "%25";
        else if (c == ' ') out += "%20";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "-";
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Lines of the table by key, without the informative "by <test>" lines.
using Table = std::map<std::string, std::vector<std::string>>;

const Table& recorded_table() {
    static const Table table = [] {
        Table t;
        // A table that cannot be opened reads as empty, so each job is then reported as not
        // recorded.
        std::ifstream in(job_table);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const auto space = line.find(' ');
            if (space == std::string::npos) continue;
            std::string rest = line.substr(space + 1);
            if (rest.starts_with("by ")) continue;
            t[line.substr(0, space)].push_back(std::move(rest));
        }
        return t;
    }();
    return table;
}

// Keeps threads of one process apart; separate test processes write to files of their own, named
// by process id.
std::mutex record_mutex;

void record(const std::string& folder, const std::string& key, const std::vector<std::string>& lines) {
    const std::lock_guard lock(record_mutex);
    std::ofstream out(fs::path(folder) / ("jobs-" + std::to_string(::getpid()) + ".txt"), std::ios::app);
    out << key << " by " << current_test_name() << '\n';
    for (const auto& line : lines) out << key << ' ' << line << '\n';
    if (!out) ADD_FAILURE() << "cannot record the job checksums in " << folder;
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h) {
    // Bytes are taken as unsigned so that values above 127 do not spread a sign into h. Passing an
    // earlier result as h continues that hash.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string hex64(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

void mask_run_variation(std::string& bytes) {
    mask_after(bytes, "Data: ", "99.99.9999", "DD.MM.YYYY");
    mask_after(bytes, "Ora: ", "99:99:99", "HH:MM:SS");
    // Temporary folders are "<temp>/keltrano-" and six characters (TempDir).
    static const std::string temp = without_trailing_slash(fs::temp_directory_path().string()) + "/keltrano-";
    for (auto at = bytes.find(temp); at != std::string::npos; at = bytes.find(temp, at + 1)) {
        std::size_t end = at + temp.size();
        while (end < bytes.size() && end < at + temp.size() + 6 && std::isalnum(static_cast<unsigned char>(bytes[end])))
            ++end;
        // The name must have its full six characters: in /tmp/keltrano-aB3xY9/out everything
        // before /out is replaced, while a shorter name stays as it is.
        if (end == at + temp.size() + 6) bytes.replace(at, end - at, "<TEMP>");
    }
    // The program's own path differs between the builds (build, build-asan) of one source tree.
    replace_all(bytes, KELTRANO_EXE, "<KELTRANO>");
    // The source root comes last because the builds lie below it; replacing the root first would
    // leave no program path to find.
    replace_all(bytes, without_trailing_slash(KELTRANO_SOURCE), "<SOURCE>");
}

FolderSnapshot snapshot_folder(const fs::path& folder) {
    FolderSnapshot snap;
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (ec || !fs::is_directory(status)) return snap;
    // Owner bits alone are kept, since group and other bits commonly vary with the user's umask.
    snap.owner_perms = static_cast<unsigned>(status.permissions() & fs::perms::owner_all);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        FolderEntry entry;
        const auto entry_status = it->symlink_status(ec);
        if (ec) break;
        entry.owner_perms = static_cast<unsigned>(entry_status.permissions() & fs::perms::owner_all);
        if (fs::is_directory(entry_status)) {
            entry.type = 'd';
        } else {
            std::string bytes = read_file_text(it->path());
            mask_run_variation(bytes);
            // Size and hash are those of the masked text, because the length of a local path
            // differs between machines.
            entry.size = bytes.size();
            entry.hash = fnv1a(bytes);
        }
        snap.entries[fs::relative(it->path(), folder).generic_string()] = entry;
    }
    return snap;
}

std::string job_key(const std::vector<std::string>& arguments, const FolderSnapshot& before) {
    std::string identity;
    for (std::string argument : arguments) {
        mask_run_variation(argument);
        // The zero byte ends each argument, so the lists ab, c and a, bc give different keys.
        identity += argument + '\0';
    }
    // The folder's own permissions count as input: the same job in a folder closed to writing has
    // another key.
    identity += std::to_string(before.owner_perms) + '\0';
    for (const auto& [name, entry] : before.entries)
        identity += name + '\0' + entry.type + std::to_string(entry.owner_perms) + ' ' + std::to_string(entry.size) +
                    ' ' + hex64(entry.hash) + '\0';
    return hex64(fnv1a(identity));
}

std::vector<std::string> job_outcome(int status, const FolderSnapshot& before, const FolderSnapshot& after) {
    std::vector<std::string> lines{"status " + std::to_string(status)};
    for (const auto& [name, entry] : after.entries) {
        const auto was = before.entries.find(name);
        // Untouched inputs leave no line, so the outcome lists the effects of the run alone.
        if (was != before.entries.end() && was->second == entry) continue;
        if (entry.type == 'd') lines.push_back("dir " + table_name(name));
        else lines.push_back("file " + table_name(name) + " " + std::to_string(entry.size) + " " + hex64(entry.hash));
    }
    for (const auto& [name, entry] : before.entries)
        if (!after.entries.contains(name)) lines.push_back("gone " + table_name(name));
    return lines;
}

void guard_job_run(const std::vector<std::string>& arguments, const FolderSnapshot& before, int status,
                   const fs::path& folder) {
    // The key is built from the folder as it was before the run. If results entered it, a changed
    // output would look like an unknown job instead of a difference.
    const std::string key = job_key(arguments, before);
    const std::vector<std::string> got = job_outcome(status, before, snapshot_folder(folder));
    if (const char* record_folder = std::getenv("KELTRANO_RECORD_JOBS")) {
        record(record_folder, key, got);
        return;
    }
    std::string command;
    for (const auto& argument : arguments) command += " \"" + argument + "\"";
    const auto& table = recorded_table();
    const auto it = table.find(key);
    if (it == table.end()) {
        std::ostringstream text;
        for (const auto& line : got) text << "\n  " << key << ' ' << line;
        ADD_FAILURE() << "job" << command << " (key " << key << ") is not in " << job_table.filename().string()
                      << "; after a deliberate change record it with scripts/record-job-checksums.sh:" << text.str();
        return;
    }
    const auto& want = it->second;
    // Searching in both directions makes the order of lines irrelevant. A file with changed
    // content fails twice: its recorded line is missing, and its new line is not in the table.
    for (const auto& line : want)
        if (std::find(got.begin(), got.end(), line) == got.end())
            ADD_FAILURE() << "job" << command << " (key " << key << "): recorded " << line
                          << ", not left by this run";
    for (const auto& line : got)
        if (std::find(want.begin(), want.end(), line) == want.end())
            ADD_FAILURE() << "job" << command << " (key " << key << "): left " << line << ", not recorded";
}

}  // namespace klt::test
