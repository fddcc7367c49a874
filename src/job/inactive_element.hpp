// The listing line and placeholder records of an element that takes no part in the model.
#pragma once

namespace klt {

struct Job;

constexpr int element_stiffness_unit = 10;
constexpr int element_stress_unit = 1;

// Element stress records, group headers and stress placeholders are written only for jobs with
// load cases or an eigen analysis that goes on to stresses.
constexpr bool stress_records_wanted(int load_case_count, int analysis_code) {
    return load_case_count > 0 || analysis_code >= 2;
}

// Lists "*** Elemento non Attivo ***" after the element number and writes the stiffness
// placeholder on unit 10 and, when stress records are wanted, the stress placeholder on unit 1.
void report_inactive_element(Job& job, int element_number, int load_case_count, int analysis_code);

}  // namespace klt
