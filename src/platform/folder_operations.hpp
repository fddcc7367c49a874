// Renaming files and making, removing and checking folders, by system calls alone.
#pragma once
#include <filesystem>

namespace klt {

// Renames `from` to `to`; false when it fails or `to` already exists (never replaced).
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes one folder (its parent must exist); false when it fails or the name exists.
bool make_folder(const std::filesystem::path& folder);

// Removes a folder only when it is empty; false otherwise.
bool remove_empty_folder(const std::filesystem::path& folder);

// The folder as an absolute path with links resolved, when it exists and can be entered;
// empty otherwise.
std::filesystem::path enterable_folder(const std::filesystem::path& folder);

}  // namespace klt
