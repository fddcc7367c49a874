// Section values of a BEAMX geometric set: given directly or formed from one of twenty shapes.
#pragma once

#include <array>

namespace klt {

enum BeamxSectionError : int { beamx_geometric_set = 27 };

// A, I3 (about local 3, bending in the 1-2 plane), I2 (about local 2) and J, in the order the
// geometric set keeps them.
struct BeamxSection {
    double area = 0;
    double inertia_3 = 0;
    double inertia_2 = 0;
    double torsion = 0;
};

struct ShapedBeamxSection {
    BeamxSection values;
    int shape_type = 0;  // the type as the set table prints it: 101 to 120 become 1 to 20
};

// Type 0 takes d1 to d4 as A, I3, I2, J; types 1 to 20 are shapes (d1 along local 3, d2 along
// local 2 for the plain ones); 101 to 120 the same shapes with I3 and I2 exchanged. The ring
// sector (13) leaves its wall thickness in d2. A negative dimension, a failed shape condition, an
// area not above 0, a type outside these ranges or a value that does not come out finite is
// error 27.
ShapedBeamxSection beamx_section_properties(std::array<double, 6>& dimensions, int shape_type);

}  // namespace klt
