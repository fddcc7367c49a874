// The list line and placeholder records of an element that takes no part in the model.
#pragma once
#include "common/work_units.hpp"

namespace klt {

struct Job;

constexpr int element_stiffness_unit = work_unit::element_stiffness;
constexpr int element_stress_unit = work_unit::element_stress;

// Lists "*** Elemento non Attivo ***" for the element and writes its stiffness placeholder on
// unit 10; the stress placeholder on unit 1 only when stresses will be wanted (load cases, or an
// analysis code of 2 or more). Both units must be open.
void report_inactive_element(Job& job, int element, int load_case_count, int analysis_code);

}  // namespace klt
