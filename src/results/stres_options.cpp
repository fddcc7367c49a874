// Option cards of the results module: which tables are wanted, and for which cases or modes.
#include "results/stres_options.hpp"

#include "job/solver_error.hpp"

#include <algorithm>

namespace klt {

StresOptions read_stres_option_cards(CardReader& cards) {
    StresOptions options;
    for (int n = 0; n < stres_max_option_cards; ++n) {
        std::array<std::int16_t, 14> values{};  // the option number and 13 values; the 13th is ignored
        cards.read_input_card();
        if (cards.card().try_read(std::span(values)) != ReadStatus::ok) report_solver_error(stres_option_card);
        const int option = values[0];
        if (option == 0) break;
        if (option < 0 || option > stres_option_count) report_solver_error(stres_option_number);
        options.set(option, true);
        CaseList& list = options.lists[option - 1];
        list.fill(0);
        std::copy_n(values.begin() + 1, 12, list.begin());
    }
    if (std::ranges::all_of(options.flags, [](std::int16_t f) { return f == 0; })) options.flags.fill(1);
    return options;
}

void force_results_file_options(StresOptions& options) {
    options = StresOptions{};
    for (int option : {1, 2, 3, 7, 8, 9, 11, 12, 13}) options.set(option, true);
}

bool CaseSelector::select(int number) {
    if (list_[0] == 0) return true;
    if (list_[index_] != number) return false;
    ++index_;  // entry 13 is always 0, so the index never leaves the list
    return true;
}

}  // namespace klt
