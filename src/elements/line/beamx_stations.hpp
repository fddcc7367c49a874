// Internal stations of a BEAMX member: positions, the influence of the end-I state on the 18
// station quantities, and the station terms the element loads add.
#pragma once

#include <array>
#include <span>

#include "common/beam_records.hpp"
#include "elements/line/beamx_foundation.hpp"

namespace klt {

inline constexpr int beamx_load_sets = 8;  // element load sets A to H

// Station quantities, numbered from 0. The first twelve double as the end-I values: forces N, V2,
// V3, T, M2, M3 at end I of the flexible length, then the displacements there.
enum StationQuantity : int {
    sq_axial, sq_shear_2, sq_shear_3, sq_torque, sq_moment_2, sq_moment_3,
    sq_u1, sq_u2, sq_u3, sq_rotation_1, sq_rotation_2, sq_rotation_3,
    sq_pressure_2, sq_pressure_3,  // Beta2 u2 and Beta3 u3 per unit length; the last four stay 0
};

// The tables of the element's second stress record, laid out as the record holds them: the
// influence table (per station 18 x 12, quantity fastest), the station load table (per station,
// per load set, 18 quantities), the nine positions in length units.
class BeamxStationTables {
public:
    static constexpr int influence_size = beam_influence_values;
    static constexpr int loads_size = beam_station_load_values;
    static constexpr int record_size = beam_station_record_size;

    // Station s from 0, quantity q, end value j, load set k from 0 (A).
    double& influence(int s, int q, int j) { return values_[(s * beam_end_values + j) * beam_station_quantities + q]; }
    double influence(int s, int q, int j) const { return values_[(s * beam_end_values + j) * beam_station_quantities + q]; }
    double& load(int s, int k, int q) { return values_[influence_size + (s * beamx_load_sets + k) * beam_station_quantities + q]; }
    double load(int s, int k, int q) const { return values_[influence_size + (s * beamx_load_sets + k) * beam_station_quantities + q]; }
    double& position(int s) { return values_[influence_size + loads_size + s]; }
    double position(int s) const { return values_[influence_size + loads_size + s]; }

    // Sets the stations and clears both tables: count_word n > 0 spaces n stations L/(n + 1) apart
    // (the first L 1e-20 further on); -n takes the first n `fractions` of L; 0 gives none.
    void station_positions(int count_word, std::span<const double> fractions, double length);

    // Stations in use: 0 when the element has none, or once a given end force switched them off.
    int count() const { return count_; }
    void switch_off() { count_ = 0; }

    // The 3249 values of the second stress record.
    std::span<const double> record() const { return values_; }

private:
    std::array<double, record_size> values_{};
    int count_ = 0;
};

// Axial, torsion and bending constants the plain-beam influence needs.
struct StationSection {
    double length = 0;  // flexible length L
    double ea = 0;      // E A
    double gj = 0;      // G J*, the substitute of a zero J included
    BendingPlane plane_2;
    BendingPlane plane_3;
};

// The influence table of a beam without foundation, then the bending entries of each plane on a
// foundation from W0..W3; a plane with a foundation too weak for its formulas keeps the plain
// entries and adds only its pressure row.
void station_influence(BeamxStationTables& tables, const StationSection& section);

// Terms of one bending load at each station x >= a L: shear V, moment M, deflection w, rotation
// theta and pressure p, before the plane's signs (see add_bending_station_terms).
struct StationTerms {
    double v, m, w, theta, p;
};
using StationTermTable = std::array<StationTerms, max_beam_stations>;

// The kinds of bending load the fixed-end forces and the station terms share, all from x_a = a L.
enum class BendingLoad {
    distributed,  // without foundation qa growing linearly to qe at end J; on a foundation uniform q
    ramp,         // on a foundation: growing from 0 at x_a to q at end J
    force,
    moment,
    curvature,    // imposed, as by a temperature difference across the depth
};

// Distributed loads that start this close to end J add nothing.
inline constexpr double last_load_fraction = 0.99999;

// By the plain-beam formulas: adds the terms of one load to `terms` (a ramp acts as distributed).
// The pressure is Beta w on a foundation too weak for its own formulas, else 0.
void station_forces(StationTermTable& terms, const BeamxStationTables& tables, double length, double a,
                    double qa, double qe, const BendingPlane& plane, BendingLoad load);

// On a foundation (plane.lambda > 0): nothing for q = 0; the pressure is Beta w.
void foundation_station_forces(StationTermTable& terms, const BeamxStationTables& tables, double length,
                               double a, double q, const BendingPlane& plane, BendingLoad load);

// Adds the terms to load set k of the station load table with the signs of plane 2 (1-2) or 3 (1-3).
void add_bending_station_terms(BeamxStationTables& tables, int k, int plane, const StationTermTable& terms);

// Axial force (or torque) P at x_a = a L on every station with x >= x_a; `quantity` is sq_axial or
// sq_torque and `stiffness` E A or G J*.
void add_point_station_terms(BeamxStationTables& tables, int k, int quantity, double stiffness, double xa, double p);

// Axial load (or distributed torque) from q1 at x_a to q2 at x_b on every station with x > x_a.
void add_distributed_station_terms(BeamxStationTables& tables, int k, int quantity, double stiffness, double xa,
                                   double xb, double q1, double q2);

}  // namespace klt
