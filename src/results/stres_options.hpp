// Option cards of the results module: which tables are wanted, and for which cases or modes.
#pragma once
#include "job/card_reader.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace klt {

enum StresError : int {
    stres_option_card = 6, stres_option_number = 51, stres_allocation = 44,
    stres_no_eigen_results = 53,  // a modal job whose EIGEN has not run before STRES
};

// Option numbers (1-based, as on the cards).
enum StresOption : int {
    static_displacements = 1, mode_shapes, spectrum_displacements, combined_displacements,
    modal_nodal_forces, combined_nodal_forces, static_element_results, modal_element_results,
    combined_element_results, stress_summary, static_reactions, modal_reactions, combined_reactions,
};
constexpr int stres_option_count = 13;
constexpr int stres_max_option_cards = 21;

// A case list holds values 1 to 12 of its card; entry 13 stays 0 and ends the list. An empty
// list (first entry 0) selects every case or mode.
using CaseList = std::array<std::int16_t, 13>;

struct StresOptions {
    std::array<std::int16_t, stres_option_count> flags{};
    std::array<CaseList, stres_option_count> lists{};

    bool on(int option) const { return flags[option - 1] != 0; }
    const CaseList& list(int option) const { return lists[option - 1]; }
    void set(int option, bool value) { flags[option - 1] = value ? 1 : 0; }
};

// Reads up to 21 option cards; a card with option number 0 ends them. Error 6 for a card that is
// not a list of integers (or the end of the input), 51 for an option number outside 0..13. With
// no option set, every option is on for every case and mode.
StresOptions read_stres_option_cards(CardReader& cards);

// A results file takes options 1, 2, 3, 7, 8, 9, 11, 12 and 13 for every case and mode.
void force_results_file_options(StresOptions& options);

// Walks a case list with a running index: a number is selected when the list is empty or when it
// equals the entry under the index, and only a match advances the index. A list out of ascending
// order therefore stops matching at the first number it skips past.
class CaseSelector {
public:
    explicit CaseSelector(const CaseList& list) : list_(list) {}
    bool select(int number);

private:
    const CaseList& list_;
    std::size_t index_ = 0;
};

}  // namespace klt
