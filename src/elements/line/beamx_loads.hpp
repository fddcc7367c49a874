// Element loads of a BEAMX member: the fixed-end forces of the eight element load sets and the
// station terms of their loads.
#pragma once

#include <array>
#include <span>

#include "elements/line/beamx_stations.hpp"

namespace klt {

using BeamxVector = std::array<double, 3>;

// One beam load set entry after the module's defaults.
struct BeamxLoadEntry {
    int set = 0;   // beam load set number
    int type = 0;  // element load type, -2 to 18
    std::array<double, 6> p{};
};

// What the loads need of the element.
struct BeamxLoadElement {
    double length = 0;  // flexible length L
    double e = 0;
    double e_alpha = 0;  // E times the thermal expansion coefficient
    double area = 0;
    double inertia_2 = 0;  // I2 and I3 as the sections give them (no substitutes)
    double inertia_3 = 0;
    double gj = 0;         // G J*
    BendingPlane plane_2;  // 1-2: E I3*, lambda2, Beta2
    BendingPlane plane_3;  // 1-3: E I2*, lambda3, Beta3
    double weight_i = 0;   // weight per unit length at the ends of the flexible length
    double weight_j = 0;
    std::array<BeamxVector, 3> axes{};    // flexible-part axes: row k is local axis k in global components
    std::array<BeamxVector, 4> points{};  // ends of the flexible length P1, P2, then nodes I and J
};

// Fixed-end forces of one set: forces along 1, 2, 3 and moments about them at end I, then at end J,
// as the restrained flexible length receives them at its ends.
using BeamxEndForces = std::array<double, 12>;

// Per element load set A to H: the beam load set number the element table gives (0 none) and the
// weight multipliers along global X, Y, Z.
struct BeamxSetLoads {
    std::array<int, beamx_load_sets> beam_load_set{};
    std::array<BeamxVector, beamx_load_sets> gravity{};
};

// The eight sets' fixed-end forces: each set's entries in card order, then its gravity. Station
// terms go to the station load table while the element has stations; a given end force (types -1,
// -2) in any set switches them off.
std::array<BeamxEndForces, beamx_load_sets> beamx_element_loads(const BeamxLoadElement& element,
                                                                std::span<const BeamxLoadEntry> entries,
                                                                const BeamxSetLoads& sets,
                                                                BeamxStationTables& stations);

// End terms (shear at I, moment at I, shear at J, moment at J) of one bending load, added to `fef`.
using BendingEndTerms = std::array<double, 4>;

// Without foundation: a force or moment qa at a, or a load qa at a growing linearly to qe at end J
// (distributed or ramp), skipped beyond a = 0.99999.
void beam_fixed_end_forces(BendingEndTerms& fef, double length, double a, double qa, double qe, BendingLoad load);

// On a foundation of parameter lambda: a uniform load q from a, a ramp from 0 at a to q at end J,
// a force or a moment q at a. Nothing for q = 0; distributed loads skipped beyond a = 0.99999.
void foundation_fixed_end_forces(BendingEndTerms& fef, double length, double a, double q, double lambda,
                                 BendingLoad load);

}  // namespace klt
