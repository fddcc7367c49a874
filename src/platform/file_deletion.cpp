// Deleting the files of one folder that a mask names, with the rules every deletion follows.
#include "platform/file_deletion.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace klt {

namespace {

// Works on entries relative to an open directory descriptor, so within one call the checks and the
// unlinking stay in the same folder even if its path is renamed meanwhile. The scan stores each
// name with its device and inode. Deletion opens the folder again, repeats the checks and compares
// that identity before it unlinks, so the list may be held for a while between the two calls.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

Dir open_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    if (!dir) ::close(fd);
    return Dir(dir);
}

// Regular, writable by its owner, and not hidden; `identity` filled in.
bool deletable(int folder_fd, const char* name, FileIdentity& identity, std::uint64_t& size) {
    if (name[0] == '.') return false;
    struct stat info {};
    // Without following links, a symbolic link reports its own type and fails the regular-file
    // test below.
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Unlinking needs write permission on the folder, not on the file, so without this test
    // read-only files would go too.
    if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

}  // namespace

std::vector<DeletableFile> find_deletable_files(const std::filesystem::path& folder, const NameMask& mask,
                                                std::span<const FileIdentity> kept) {
    std::vector<DeletableFile> found;
    const Dir dir = open_folder(folder);
    if (!dir) return found;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!mask.matches(entry->d_name)) continue;
        DeletableFile file{entry->d_name, 0, {}};
        if (!deletable(fd, entry->d_name, file.identity, file.size)) continue;
        // Comparing identities rather than names also spares a kept file listed under another hard
        // link.
        if (std::find(kept.begin(), kept.end(), file.identity) != kept.end()) continue;
        found.push_back(std::move(file));
    }
    return found;
}

int delete_files(const std::filesystem::path& folder, std::span<const DeletableFile> files) {
    const Dir dir = open_folder(folder);
    if (!dir) return 0;
    const int fd = ::dirfd(dir.get());
    int deleted = 0;
    for (const DeletableFile& file : files) {
        FileIdentity now;
        std::uint64_t size = 0;
        // A file rewritten in place keeps its inode and is still deleted.
        if (!deletable(fd, file.name.c_str(), now, size) || now != file.identity) continue;
        if (::unlinkat(fd, file.name.c_str(), 0) == 0) ++deleted;
    }
    return deleted;
}

int delete_matching_files(const std::filesystem::path& folder, const NameMask& mask,
                          std::span<const FileIdentity> kept) {
    return delete_files(folder, find_deletable_files(folder, mask, kept));
}

}  // namespace klt
