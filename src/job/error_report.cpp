// How a job that cannot go on is shown: the box, the report line, the closing page.
#include "job/error_report.hpp"

#include "job/listing.hpp"
#include "platform/ui.hpp"

#include <cstdio>
#include <cstdlib>

namespace klt {

namespace {

constexpr std::string_view solver_error_caption = "Messaggio di Errore del Solutore";
constexpr std::string_view ended_suffix = " - Esecuzione Terminata";

void close_with_line(Listing& listing, std::string_view line) {
    listing.list_line("", 1, 0);
    listing.list_line(line, 0, style_red);
    listing.page_check(0);
}

}  // namespace

std::string solver_error_number_line(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "Codice di Errore =%4d", std::abs(code));
    return text;
}

std::string solver_error_report_line(int code) {
    return std::string(solver_error_caption) + " - " + solver_error_number_line(code) + std::string(ended_suffix);
}

void show_solver_error(Ui& ui, Listing& listing, int code) {
    // Every code that reaches here is fatal: the program ends after the box.
    ui.message_box(solver_error_caption, solver_error_number_line(code) + "\nEsecuzione Terminata!", BoxIcon::error,
                   BoxButtons::ok);
    close_with_line(listing, solver_error_report_line(code));
}

void show_fatal_error(Ui& ui, Listing& listing, std::string_view message) {
    ui.message_box("Errore Fatale", std::string(message) + "\nEsecuzione Terminata!", BoxIcon::error, BoxButtons::ok);
    close_with_line(listing, "ATTENZIONE! " + std::string(message) + std::string(ended_suffix));
}

}  // namespace klt
