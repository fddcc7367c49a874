// A temporary folder per test, removed at the end, and small file helpers.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace klt::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    // Two copies would share one folder, and the first destroyed would remove it under the other;
    // deleting the copy also leaves the class without a move.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The reference lasts only as long as this object.
    const std::filesystem::path& path() const { return path_; }
    // Joins paths without creating anything on disk; an absolute name would replace the folder, so
    // pass a relative one.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<std::byte> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes);
void write_file_text(const std::filesystem::path& path, const std::string& text);
std::vector<std::byte> hex_bytes(const std::string& hex);  // "28000000 00.." blanks ignored

}  // namespace klt::test
