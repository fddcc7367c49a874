// Byte-for-byte guard of every job the tests run: what a run leaves is checked against a table.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace klt::test {

// 64-bit FNV-1a: enough to tell any changed byte, with the size beside it.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ULL);
std::string hex64(std::uint64_t value);  // 16 lower-case digits

// What a folder holds, by path relative to it: type, owner permissions and masked contents' hash.
struct FolderEntry {
    char type = 'f';  // 'f' file, 'd' folder
    unsigned owner_perms = 0;
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FolderEntry&) const = default;
};
struct FolderSnapshot {
    unsigned owner_perms = 0;  // of the folder itself: a read-only folder is a different job
    std::map<std::string, FolderEntry> entries;
};

// Report dates and times ("Data: dd.mm.yyyy", "Ora: hh:mm:ss") and temporary folder names
// ("<temp>/keltrano-XXXXXX") are replaced, in place, by fixed text: they differ from run to run.
void mask_run_variation(std::string& bytes);

FolderSnapshot snapshot_folder(const std::filesystem::path& folder);

// The job's identity: its arguments and everything in its folder before it ran.
std::string job_key(const std::vector<std::string>& arguments, const FolderSnapshot& before);

// The table lines of one run, without the key: its exit status, then every file or folder it
// made or changed ("file <name> <bytes> <hash>", "dir <name>") and every one it removed ("gone <name>").
std::vector<std::string> job_outcome(int status, const FolderSnapshot& before, const FolderSnapshot& after);

// Checks a run against tests/jobs/job_checksums.txt (read once per process), or, with
// KELTRANO_RECORD_JOBS=<folder>, appends its lines to a file of this process in that folder.
void guard_job_run(const std::vector<std::string>& arguments, const FolderSnapshot& before, int status,
                   const std::filesystem::path& folder);

}  // namespace klt::test
