// The job's listing: report file (unit 6) with page headings and breaks, and the screen listing.
#include "job/listing.hpp"

#include "common/control_file.hpp"
#include "common/utilities.hpp"
#include "job/fields.hpp"
#include "platform/io_error.hpp"
#include "platform/text_input.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace klt {

namespace {

constexpr std::string_view pause_prompt = "Seleziona 'Continua' dal Menu o Batti Alt-C per Continuare...";
constexpr int heading_screen_style = style_dark_green;
constexpr int report_unit = 6;
constexpr int never_cleared_lines = 5;  // the screen never clears before its sixth line
constexpr int short_page_lines = 7;     // a report page with only its heading is never ended

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
}

// The printed columns without trailing blanks. Control characters (a form feed or Ctrl-Z in a
// title or a comment) print as blanks, so that they cannot break the report's pages.
class PrintedPart {
public:
    // Without the unsigned cast, Latin-1 letters from 128 up could count as below 32. Blanks are
    // cut last, so a trailing TAB, by then a blank, goes too.
    explicit PrintedPart(std::string_view text) {
        size_ = std::min<std::size_t>(text.size(), Listing::printed_columns);
        for (std::size_t i = 0; i < size_; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            chars_[i] = static_cast<char>(c < 32 || c == 127 ? ' ' : c);
        }
        while (size_ > 0 && chars_[size_ - 1] == ' ') --size_;
    }
    // The view points into this object and must not outlive it.
    std::string_view view() const { return {chars_.data(), size_}; }
    bool empty() const { return size_ == 0; }

private:
    std::array<char, Listing::printed_columns> chars_;
    std::size_t size_;
};

PrintedPart printed_part(std::string_view text) { return PrintedPart(text); }

}  // namespace

Listing::Listing(Ui& ui, SharedWords& words, const ModuleStatusBlock& status)
    : ui_(ui), words_(words), status_(status), clock_(local_now) {}

// Closes the file directly because close_report can throw, which a destructor must not do. A
// failed last write is reported only if close_report is called beforehand.
Listing::~Listing() {
    if (report_) std::fclose(report_);
}

std::string Listing::heading(bool with_page) const {
    const std::tm t = clock_();
    char text[128];
    int n = std::snprintf(text, sizeof text, "%-24s   Data: %02d.%02d.%4d     Ora: %02d:%02d:%02d",
                          "Keltrano Rel. 8.3G", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min,
                          t.tm_sec);
    // Appended at n: with up to four digits the heading grows from 61 to 74 columns, inside the 80
    // of a printed line.
    if (with_page) std::snprintf(text + n, sizeof text - n, "     Pag.%4d", page_number_);
    return text;
}

bool Listing::screen_on() const { return screen_attached_ && words_.run_option(6) == 1; }

void Listing::list_line(std::string_view text, int nskip, int style) {
    if (screen_on()) {
        if (screen_line_ == 1) write_screen_heading();
        write_screen_line(text, nskip, style);
        if (screen_line_ >= screen_page_length_) page_check(screen_only);
    }
    if (words_.output_state != 1 || !report_ || nskip < 0 || style < 0) return;
    // The heading waits for the page's first output, so a page that is started but never used
    // prints none. Page number 0 suppresses it.
    if (page_line_ == 1 && page_number_ > 0) write_report_heading();
    if (nskip == 0) {
        write_printed_line(text);
        if (++page_line_ > file_page_length_) page_check(report_only);
    } else {
        page_line_ += nskip;
        if (page_line_ > file_page_length_) {
            page_check(report_only);  // the page ends instead of the blank lines
        } else {
            for (int i = 0; i < nskip; ++i) write_report_text({});
        }
    }
}

void Listing::list_line(const ReportLine& line, int nskip, int style) { list_line(line.printed(), nskip, style); }

void Listing::write_screen_heading() {
    write_screen_line(heading(false), 0, heading_screen_style);
    write_screen_line({}, 1, heading_screen_style);
    if (!trim_right(status_.title).empty()) {
        write_screen_line("Tit.: " + status_.title, 0, heading_screen_style);
        write_screen_line({}, 1, heading_screen_style);
    }
}

void Listing::write_report_heading() {
    write_report_text(heading(true));
    write_report_text({});
    if (!trim_right(status_.title).empty()) {
        write_printed_line("Tit.: " + status_.title);
        // Heading, blank, title and two blanks fill five lines, so the next is 6; without a title
        // four are filled and the next is 5.
        page_line_ = 6;
    } else {
        page_line_ = 5;
    }
    write_report_text({});
    write_report_text({});
}

void Listing::write_screen_line(std::string_view text, int nskip, int style) {
    if (!screen_on()) return;
    if (nskip >= 1) {
        screen_column_ = 1;
        screen_line_ = std::min(screen_line_ + nskip, screen_page_length_);
        return;
    }
    const PrintedPart printed = printed_part(text);
    const std::string_view shown = printed.view();
    if (!shown.empty()) {
        const int s = std::abs(style);
        const bool graphic = words_.run_option(8) == 1;
        if (s != cached_style_ && s != 0) {
            cached_style_ = s;
            ui_.set_screen_style(s, graphic);
        }
        if (graphic) {
            // A progress line drawn over in graphic text needs its old text painted out.
            if (screen_line_ == previous_line_ && previous_skip_ == overwrite_line) ui_.erase_screen_line(screen_line_);
            previous_skip_ = nskip;
            previous_line_ = screen_line_;
        }
        wait_while_paused();
        ui_.draw_screen_text(screen_line_, screen_column_, shown, graphic);
    }
    // The position moves even when nothing was drawn, so an empty text with nskip 0 still uses up
    // a line.
    if (nskip == continue_line) {
        screen_column_ += static_cast<int>(shown.size());
    } else if (nskip == overwrite_line) {
        screen_column_ = 1;
    } else if (nskip == 0) {
        screen_column_ = 1;
        ++screen_line_;
    }
}

void Listing::page_check(int n) {
    if (n != report_only && screen_on() && screen_line_ > never_cleared_lines &&
        !(n > 0 && screen_page_length_ - screen_line_ >= n)) {
        if (words_.run_option(4) != 0) {
            std::string prompt(pause_prompt);
            prompt.resize(printed_columns, ' ');
            // The prompt must be drawn before listing_paused is set: write_screen_line itself
            // waits while paused, and would block with no prompt on the screen.
            write_screen_line(prompt, overwrite_line, -style_red);
            words_.listing_paused = 1;
            ui_.set_menu_state(MenuItem::continue_listing, MenuState::enabled);
            ui_.screen_paused(words_);
            wait_while_paused();
        }
        clear_screen_page();
    }
    if (n != screen_only && words_.output_state == 1 && report_ &&
        !(page_number_ > 0 && page_line_ <= short_page_lines) &&
        !(n > 0 && file_page_length_ - page_line_ + 1 >= n)) {
        if (words_.run_option(2) != 0) {
            // Goes through write_report_text because write_printed_line would turn the form feed
            // into a blank and drop it.
            write_report_text("\f\n");  // the form-feed record
        } else {
            write_report_text({});
            write_report_text({});
        }
        ++page_number_;
        page_line_ = 1;
    }
}

void Listing::clear_screen_page() {
    if (!screen_attached_) return;
    ui_.clear_screen();
    screen_line_ = 1;
    screen_column_ = 1;
}

void Listing::set_screen_position(int line, int column) {
    screen_line_ = line;
    screen_column_ = column;
}

void Listing::start_module() {
    page_line_ = 1;
    page_number_ = 1;
    const int rows = screen_size_.text_rows;
    // Four fifths of the window, or the present length if longer, but no more than the window: 40
    // rows raise 25 to 32, while 20 rows lower it to 20.
    screen_page_length_ = std::min(rows, std::max(rows * 4 / 5, screen_page_length_));
    // At 50 lines or more, a full page is well past short_page_lines, so page_check does end it
    // when list_line asks.
    file_page_length_ = std::max(file_page_length_, 50);
}

void Listing::attach_screen(ScreenSize size) {
    screen_size_ = size;
    screen_attached_ = true;
}

void Listing::open_report(const std::filesystem::path& path) {
    // The old report is closed first; if that throws, the new file has not yet been created or
    // emptied.
    close_report();
    report_ = std::fopen(path.c_str(), "wbe");  // "e": no child program inherits it
    if (!report_) throw IoError(path.string(), report_unit, "apertura", std::strerror(errno));
    std::setvbuf(report_, nullptr, _IOFBF, 64 * 1024);  // a report runs to megabytes
    report_path_ = path;
}

std::optional<FileIdentity> Listing::report_identity() const {
    // Device and inode identify the open file itself, whatever path was used to reach it.
    struct stat info {};
    if (!report_ || ::fstat(::fileno(report_), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void Listing::close_report() {
    if (!report_) return;
    std::FILE* file = report_;
    // Cleared before fclose, so that when this throws the destructor does not close the same
    // stream again. The error flag is read first, as the stream is gone after fclose.
    report_ = nullptr;
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
        throw IoError(report_path_.string(), report_unit, "chiusura", std::strerror(errno));
}

namespace {

// No byte below 32 or from 127 up, eight bytes at a time.
bool plain_ascii(std::string_view text) {
    // Each constant repeats one byte eight times, so a single operation handles eight characters.
    // A match shows in the top bit of its byte, which highs picks out.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= text.size(); i += 8) {
        std::memcpy(&w, text.data() + i, 8);
        // 0x1F - 0x20 borrows and sets the top bit, 0x20 - 0x20 does not; ~w leaves out bytes from
        // 128 up. A borrow can mark a neighbour wrongly, but only beside a byte that really is
        // below 32.
        const std::uint64_t below_32 = (w - 32 * ones) & ~w & highs;
        // 0x7E + 1 stays 0x7F, 0x7F + 1 reaches 0x80, and w itself marks bytes from 128 up. Only
        // 0xFF carries into its neighbour, and it is marked already.
        const std::uint64_t from_127 = ((w + ones) | w) & highs;
        if ((below_32 | from_127) != 0) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 32 || static_cast<unsigned char>(text[i]) >= 127) return false;
    return true;
}

// A report line as written: the text in UTF-8 (from Latin-1), then LF. `printed` takes the
// printed part only (printed_part); trailing blanks are dropped either way.
class ReportText {
public:
    ReportText(std::string_view text, bool printed) {
        // Cut before the test, so that characters beyond column 80 cannot force the slower path.
        if (printed) text = text.substr(0, std::min<std::size_t>(text.size(), Listing::printed_columns));
        // Nearly every line is plain printable ASCII: then it is the text itself, blanks cut off.
        if (plain_ascii(text) && text.size() < local_.size()) {
            text = trim_right(text);
            std::copy(text.begin(), text.end(), local_.data());
            line_ = {local_.data(), text.size() + 1};
            local_[text.size()] = '\n';
            return;
        }
        // The 80 columns are counted in Latin-1 bytes, before conversion, so the UTF-8 line may be
        // longer. An unprinted text keeps its control characters, which the form-feed record
        // needs.
        long_ = latin1_to_utf8(printed ? printed_part(text).view() : trim_right(text));
        long_ += '\n';
        line_ = long_;
    }
    const char* data() const { return line_.data(); }
    std::size_t size() const { return line_.size(); }

private:
    std::array<char, 256 + 1> local_;  // a plain line and its LF
    std::string long_;
    // Points into local_ or long_ of this same object, so a copied ReportText would still refer to
    // the original's buffer.
    std::string_view line_;
};

}  // namespace

void Listing::write_report_text(std::string_view text) {
    const ReportText line(text, false);
    write_report_bytes(line.data(), line.size());
}

void Listing::write_printed_line(std::string_view text) {
    const ReportText line(text, true);
    write_report_bytes(line.data(), line.size());
}

void Listing::write_report_bytes(const char* bytes, std::size_t size) {
    if (size == 0) return;  // an empty text may have no buffer, and fwrite wants one
    // The stream is buffered, so a full disk may show only at a later line or in close_report. The
    // callers have checked that report_ is open.
    if (std::fwrite(bytes, 1, size, report_) != size)
        throw IoError(report_path_.string(), report_unit, "scrittura", std::strerror(errno));
}

// Nothing in this loop clears the word, so it has to be cleared from outside while this thread
// sleeps; listing resumes at the next look, about 100 ms later at most.
void Listing::wait_while_paused() const {
    while (words_.listing_paused != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace klt
