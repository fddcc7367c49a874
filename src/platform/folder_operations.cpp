// Renaming files and making, removing and checking folders, by system calls alone.
#include "platform/folder_operations.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace klt {

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the check and the rename are two steps there.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool make_folder(const std::filesystem::path& folder) { return ::mkdir(folder.c_str(), 0777) == 0; }

bool remove_empty_folder(const std::filesystem::path& folder) { return ::rmdir(folder.c_str()) == 0; }

std::filesystem::path enterable_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    if (::access(folder.c_str(), X_OK) != 0) return {};
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::filesystem::path(real.get()) : std::filesystem::path{};
}

}  // namespace klt
