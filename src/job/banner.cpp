// The program banner: on screen before every job, in the report ahead of an INPUT job.
#include "job/banner.hpp"

#include "common/utilities.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"

namespace klt {

void print_banner(Job& job) {
    Listing& listing = job.listing;
    listing.clear_screen_page();

    // Negative styles: the screen copy never reaches the report.
    listing.list_line("", 1, -style_dark_blue);
    for (std::string_view line : banner_lines) listing.list_line(line, 0, -style_dark_blue);
    listing.list_line("", 2, -style_dark_blue);
    listing.list_line(banner_release_line, 0, -style_dark_green);

    // Screen off while the report copy is printed; a repeat of the results phase gets none.
    const std::int32_t screen_output = job.run_option(6);
    job.shared.set_run_option(6, 0);
    if (trim_right(job.settings.keyword) == "INPUT") {
        for (std::string_view line : banner_lines) listing.list_line(line, 0, style_dark_blue);
        listing.list_line("", 2, style_dark_blue);
        listing.list_line(banner_release_line, 0, style_dark_green);
        listing.list_line("", 8, 0);
    }
    job.shared.set_run_option(6, screen_output);
}

}  // namespace klt
