// Section values of the BEAM element and the standard section shapes that produce them.
#pragma once

namespace klt {

// One section card's six values. Before the shape formulas run, the first four hold the
// shape's dimensions d1 to d4.
struct BeamSection {
    double area = 0;          // A, axial
    double shear_area_2 = 0;  // A2, shear along local 2; 0 means no shear deformation there
    double shear_area_3 = 0;  // A3, shear along local 3
    double torsion = 0;       // J
    double inertia_2 = 0;     // I2, about local 2
    double inertia_3 = 0;     // I3, about local 3
};

struct ShapedSection {
    BeamSection values;
    int shape_type = 0;  // the type as the section table prints it (11 to 16 become 1 to 6)
};

// Section values from the dimensions for shape types 1 to 6 (rectangle, flange and web, circle,
// box, I, tube); 11, 12, 14 and 15 are the same shapes with local axes 2 and 3 exchanged, 13 and
// 16 the same as 3 and 6. Any other type leaves A at 0 and the other five values as given.
ShapedSection beam_section_properties(const BeamSection& dimensions, int shape_type);

}  // namespace klt
