// Deleting the files of one folder that a mask names, with the rules every deletion follows.
#pragma once
#include "platform/file_identity.hpp"
#include "platform/name_mask.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace klt {

struct DeletableFile {
    std::string name;  // in the folder, as found
    std::uint64_t size = 0;
    FileIdentity identity;
};

// The files of `folder` (not below it) that a deletion by `mask` takes: regular files only (a
// link is not followed and not taken), none whose name begins with "." (hidden), none without
// the owner's write permission (read-only), and none of `kept` (the job's open files). In the
// order the folder lists them; empty when the folder cannot be read.
std::vector<DeletableFile> find_deletable_files(const std::filesystem::path& folder, const NameMask& mask,
                                                std::span<const FileIdentity> kept = {});

// Deletes the files found above, unless one has been replaced by something else since; a file
// that cannot be deleted is skipped. Returns how many were deleted.
int delete_files(const std::filesystem::path& folder, std::span<const DeletableFile> files);

// Both in one step.
int delete_matching_files(const std::filesystem::path& folder, const NameMask& mask,
                          std::span<const FileIdentity> kept = {});

}  // namespace klt
