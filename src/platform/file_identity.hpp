// Which file a path names (device and inode), to tell two names of one file apart from two files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace klt {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Empty when the path names nothing that exists.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace klt
