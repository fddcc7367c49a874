// The job's input file held in memory as lines of one byte per column.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// Lines are stored decoded: a trailing CR dropped, TAB made a blank, valid UTF-8 folded to
// Latin-1 ('?' beyond U+00FF), any other byte kept as is. Column rules then count bytes.
class TextInput {
public:
    static constexpr int input_unit = 5;

    TextInput() = default;

    // Reads the whole file; throws IoError (unit 5) when it cannot be opened or read.
    static TextInput open(const std::filesystem::path& path);
    static TextInput from_text(std::string_view text);

    // Copies the next line into `line` and advances; false (line untouched) at the end.
    bool next_line(std::string& line);

    std::size_t line_index() const noexcept { return next_; }
    void seek(std::size_t index) noexcept;  // clamped to the line count
    void backspace() noexcept;              // no-op before the first line
    bool at_end() const noexcept { return next_ >= line_count(); }

    std::size_t line_count() const noexcept { return starts_.empty() ? 0 : starts_.size() - 1; }
    std::string_view line(std::size_t index) const;  // index < line_count()

private:
    std::string text_;                 // every line, back to back
    std::vector<std::size_t> starts_;  // line i is text_[starts_[i], starts_[i + 1])
    std::size_t next_ = 0;
};

// Text held one byte per column (Latin-1) as UTF-8 for the report and the terminal.
std::string latin1_to_utf8(std::string_view text);

}  // namespace klt
