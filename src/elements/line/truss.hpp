// TRUSS element groups: two-node axial members with gravity, temperature and lumped masses.
#pragma once
#include "elements/element_frame.hpp"
#include "numeric/geometry.hpp"

#include <array>

namespace klt {

enum TrussError : int {
    truss_group_card = 15,
    truss_allocation = 16,
    truss_property_card = 20,
    truss_element_card = 21,
    truss_zero_length = 22,
};

struct TrussProperty {
    double e = 0.0;        // modulus of elasticity
    double alpha = 0.0;    // thermal expansion coefficient
    double area = 0.0;
    double weight = 0.0;   // per unit volume; <= 0: minus the weight per unit length
    double density = 0.0;  // per unit volume; <= 0: minus the mass per unit length
    double i_min = 0.0;    // smallest moment of inertia of the section
};

// m[set][direction]: sets A..H, directions X, Y, Z (gravity) and T (temperature change).
using TrussMultipliers = std::array<std::array<double, 4>, 8>;

struct TrussMatrices {
    double length = 0.0;
    double weight = 0.0;  // W of the member
    double mass = 0.0;    // M of the member, half on each translation of each node
    std::array<double, 6> recovery{};            // c: c.u is the axial strain
    std::array<double, 21> stiffness{};          // upper triangle by columns
    std::array<std::array<double, 6>, 8> loads{};  // per set, node I X Y Z then node J
    std::array<double, 8> load_set_terms{};      // thermal strain per set
};

// d = P(I) - P(J), not zero. K = E A L c c^T with c = (d, -d) / L^2; the thermal force
// E A alpha dT pushes both ends outward; half the weight goes to each node.
TrussMatrices truss_element(const TrussProperty& p, const Vec3& d, double delta_t, const TrussMultipliers& m);

// One TRUSS group after its control card (header words: type, NE, NMAT).
void truss_group(ElementGroup& group);

void check_truss_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

inline constexpr ElementModuleSpec truss_module{.keyword = "TRUSS",
                                                .status_text = "Truss",
                                                .element_type = 1,
                                                .card_words = 3,
                                                .extras = CardExtras::none,
                                                .card_error = truss_group_card,
                                                .allocation_error = truss_allocation,
                                                .reads_temperatures = false,
                                                .check_card = &check_truss_card,
                                                .worker = &truss_group};

void run_truss_module(Job& job);

}  // namespace klt
