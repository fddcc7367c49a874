// The job's listing: report file (unit 6) with page headings and breaks, and the screen listing.
#pragma once
#include "platform/file_identity.hpp"
#include "platform/shared_words.hpp"
#include "platform/ui.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

class ReportLine;
struct ModuleStatusBlock;

// Screen styles; a negative style keeps a line off the report file, 0 keeps the current one.
enum ListingStyle : int { style_red = 1, style_green = 2, style_black = 3, style_dark_blue = 4,
                          style_blue = 5, style_dark_green = 6 };

// nskip of list_line: > 0 skips that many lines; these two act on the screen only.
constexpr int overwrite_line = -1;  // the next screen output starts again at column 1 of this line
constexpr int continue_line = -2;   // the next screen output follows the text just drawn

// page_check(n): n > 0 a new page only when fewer than n lines are left, otherwise always;
// these two restrict it to one side.
constexpr int screen_only = -1;
constexpr int report_only = -2;

class Listing {
public:
    static constexpr int printed_columns = 80;
    using Clock = std::function<std::tm()>;  // local date and time of page headings

    Listing(Ui& ui, SharedWords& words, const ModuleStatusBlock& status);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // Prints the first 80 columns of a line (nskip 0), or skips nskip > 0 lines.
    void list_line(std::string_view text, int nskip, int style);
    void list_line(const ReportLine& line, int nskip, int style);
    void page_check(int n);

    // Screen half of list_line; also used for the pause prompt and the screen heading.
    void write_screen_line(std::string_view text, int nskip, int style);
    void clear_screen_page();
    void set_screen_position(int line, int column);

    int page_number() const { return page_number_; }
    void set_page_number(int number) { page_number_ = number; }
    int page_line() const { return page_line_; }
    int file_page_length() const { return file_page_length_; }
    int screen_page_length() const { return screen_page_length_; }
    int screen_line() const { return screen_line_; }
    int screen_column() const { return screen_column_; }

    // Module start: page 1, line 1, page lengths refitted to the window.
    void start_module();
    // The window is set up: screen lines may be drawn from now on.
    void attach_screen(ScreenSize size);

    // Report file; throws IoError (unit 6) when it cannot be created or written.
    void open_report(const std::filesystem::path& path);
    void close_report();
    bool report_open() const { return report_ != nullptr; }
    std::optional<FileIdentity> report_identity() const;  // empty while no report is open

    // "Keltrano Rel. 8.3G   Data: dd.mm.yyyy     Ora: hh:mm:ss     Pag.   n"; the screen omits the page.
    std::string heading(bool with_page) const;
    void set_clock(Clock clock) { clock_ = std::move(clock); }

private:
    bool screen_on() const;
    void write_screen_heading();
    void write_report_text(std::string_view text);
    void write_printed_line(std::string_view text);  // its printed columns, controls as blanks
    void write_report_bytes(const char* bytes, std::size_t size);
    void write_report_heading();
    void wait_while_paused() const;

    Ui& ui_;
    SharedWords& words_;
    const ModuleStatusBlock& status_;
    Clock clock_;

    int screen_page_length_ = 25;
    int file_page_length_ = 60;
    int page_line_ = 1;
    int page_number_ = 1;

    bool screen_attached_ = false;
    ScreenSize screen_size_{};
    int screen_line_ = 1;
    int screen_column_ = 1;
    int cached_style_ = 0;      // 0: none applied yet
    int previous_line_ = 0;     // screen line and skip of the last drawn text
    int previous_skip_ = 0;

    std::FILE* report_ = nullptr;
    std::filesystem::path report_path_;
};

}  // namespace klt
