// How a job that cannot go on is shown: the box, the report line, the closing page.
#pragma once
#include <string>
#include <string_view>

namespace klt {

class Listing;
class Ui;

// "Codice di Errore =" and abs(code) in 4 columns.
std::string solver_error_number_line(int code);
// "Messaggio di Errore del Solutore - Codice di Errore =   6 - Esecuzione Terminata".
std::string solver_error_report_line(int code);

// The box with the number, one blank line and the red report line, and the page closed.
void show_solver_error(Ui& ui, Listing& listing, int code);
// The same for a fatal condition without a number: `message` names it.
void show_fatal_error(Ui& ui, Listing& listing, std::string_view message);

}  // namespace klt
