// Bending in one local plane of a BEAMX member, and the functions of a beam on a Winkler
// foundation that its stiffness, loads and stations share.
#pragma once

#include <cmath>

namespace klt {

// One local bending plane: 1-2 (about axis 3, with I3 and Beta2) or 1-3 (about axis 2, with I2
// and Beta3).
struct BendingPlane {
    double ei = 0;          // E I*, the substitute of a zero inertia included
    double lambda = 0;      // (Beta / (4 E I*))^(1/4) when the plane rests on a foundation, else 0
    double beta = 0;        // Winkler modulus; counts only where lambda > 0
    double shear_only = 0;  // G As of a plane without inertia (I = 0), else 0

    bool on_foundation() const { return lambda > 0; }
};

// lambda of a plane whose foundation flag is on (Beta > 0 and a real inertia).
inline double foundation_lambda(double beta, double ei) { return std::pow(0.25 * beta / ei, 0.25); }

// Below this lambda L the foundation formulas cancel to noise; the plain-beam formulas then differ
// from them by order (lambda L)^4, far below the digits kept.
inline constexpr double weak_foundation_limit = 1e-2;

// Whether stiffness, fixed-end forces and station functions of the plane use the foundation
// formulas. A weak foundation keeps its pressure, Beta times the deflection, all the same.
inline bool foundation_formulas(const BendingPlane& plane, double length)
{
    return plane.lambda > 0 && plane.lambda * length >= weak_foundation_limit;
}

// W0 = ch c, W1 = ch s + sh c, W2 = sh s, W3 = ch s - sh c of u = lambda x, and the two the
// distributed loads need: W4 = 1 - ch c, W5 = 2u - W1.
struct FoundationFunctions {
    double w0, w1, w2, w3, w4, w5;
};

inline FoundationFunctions foundation_functions(double u)
{
    const double ch = std::cosh(u), sh = std::sinh(u), c = std::cos(u), s = std::sin(u);
    const double w1 = ch * s + sh * c;
    return {ch * c, w1, sh * s, ch * s - sh * c, 1 - ch * c, 2 * u - w1};
}

}  // namespace klt
