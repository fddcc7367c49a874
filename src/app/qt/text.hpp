// Program text and file names as the window's strings.
#pragma once
#include <QString>

#include <filesystem>
#include <string_view>

namespace klt {

// What the program thread sends is held one byte per column (Latin-1).
QString program_text(std::string_view text);
// File names are the system's UTF-8; bytes that are not UTF-8 are shown as Latin-1.
QString file_name_text(std::string_view name);
inline QString path_text(const std::filesystem::path& path) { return file_name_text(path.string()); }

}  // namespace klt
