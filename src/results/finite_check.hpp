// Results of the results phase that must be finite numbers, checked before they are printed or
// stored: the first that is not stops the job, naming its case, mode or combination.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace klt {

class Listing;
struct StresRun;

// "Caso di Carico    n", "Modo    n" or "Combinazione Modale" for the current pass.
std::string pass_name(const StresRun& run);
std::string mode_name(int mode);
inline constexpr std::string_view combination_name = "Combinazione Modale";

// Error 52 after "Risultato non Finito: <pass>, <item> <number>" when a value is not finite.
void check_results_finite(Listing& listing, std::string_view pass, std::span<const double> values,
                          std::string_view item, int number);

}  // namespace klt
