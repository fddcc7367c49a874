// How far the mass diagonal can put the frequencies from those of the rigid links it stands for:
// the masses that ties carry to masters and that hang off rigid zones.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "job/linked_mass_terms.hpp"
#include "solver/band_assembly.hpp"
#include "solver/nodal_loads.hpp"

namespace klt {

// With M = D + terms the rigid-link mass matrix and D the carried diagonal, eps the largest
// |eigenvalue - 1| of D^-1/2 M D^-1/2 over a set of freedoms: (1 - eps) D <= M <= (1 + eps) D, and
// every other mass is the same in both models, so each rigid-link frequency lies within
// 1/sqrt(1 + eps) and 1/sqrt(1 - eps) times the carried one (no upper factor from eps >= 1).
double frequency_bound_below(double epsilon);                 // 1/sqrt(1 + eps) - 1
std::optional<double> frequency_bound_above(double epsilon);  // 1/sqrt(1 - eps) - 1, none within 1e-6 of 1
// Beyond 0.1 % either way a user is told.
bool frequencies_may_move(double epsilon);

// Two rotations of a node (4..6) and the term that couples them.
struct RotationCoupling {
    int first = 0, second = 0;
    double term = 0.0;
};

// A set of nodes whose linked masses can move the frequencies beyond the limit: the terms couple
// their freedoms to one another and to nothing else.
struct LinkedMassWarning {
    int node = 0;             // the first master among the set's nodes, or its first node
    bool master = false;      // some freedom is tied to it
    std::vector<int> others;  // the set's other nodes, ascending
    // Of `node`'s own terms: a translation coupled to a rotation gives the centre of the masses
    // less the node along the third axis (per axis the centre of largest magnitude over the
    // translations that reach it); two rotations, a product of inertia.
    bool off_centre = false;
    std::array<double, 3> offset{};
    std::vector<RotationCoupling> products;  // pairs ascending
    double epsilon = 0.0;
    bool move_master = false;  // a master off the centre of what it carries: moving it helps
};

// The warnings in ascending order of node. `diagonal` holds the carried mass of equation e at
// e - 1, at least at every equation that the terms name; freedoms whose diagonal is not positive
// are left out of the measure.
std::vector<LinkedMassWarning> measure_linked_masses(const LinkedMassTerms& terms, const NodeTables& nodes,
                                                     std::span<const double> diagonal);

// `nodal` (the nodal masses per equation) with the masses of every element that reaches an
// equation the terms name added there: the carried diagonal where the measure reads it.
std::vector<double> linked_mass_diagonal(const LinkedMassTerms& terms, const NodeTables& nodes,
                                         std::span<const double> nodal, const ElementSource& elements);

}  // namespace klt
