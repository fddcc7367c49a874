// Program text to and from the window's strings.
#pragma once
#include <QString>

#include <filesystem>
#include <string_view>

namespace klt {

// Our own texts are UTF-8; lines of an input file arrive as Latin-1 bytes.
QString to_qstring(std::string_view text);

// File names are shown as the system's UTF-8, bytes that are not UTF-8 as Latin-1.
inline QString path_text(const std::filesystem::path& path) { return to_qstring(path.string()); }

}  // namespace klt
