// The listing line and placeholder records of an element that takes no part in the model.
#include "job/inactive_element.hpp"

#include "common/element_records.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"

namespace klt {

void report_inactive_element(Job& job, int element_number, int load_case_count, int analysis_code) {
    ReportLine line;
    line << field_i(element_number, 6) << field_x(5) << "*** Elemento non Attivo ***";
    job.listing.list_line(line, 0, style_black);
    write_inactive_stiffness_placeholder(job.units[element_stiffness_unit]);
    if (stress_records_wanted(load_case_count, analysis_code))
        write_inactive_stress_placeholder(job.units[element_stress_unit]);
}

}  // namespace klt
