// BEAMX element groups: tapered members on an elastic foundation with rigid ends, eccentricities,
// element load sets A to H and internal stations.
#pragma once
#include "elements/element_frame.hpp"
#include "elements/line/beam_element.hpp"
#include "elements/line/beamx_loads.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace klt {

// Code 27 is in beamx_section.hpp, 31 and 32 in beam_element.hpp, 69 in beamx_element.hpp.
enum BeamxModuleError : int {
    beamx_group_card = 24,
    beamx_allocation = 25,
    beamx_material_card = 26,
    beamx_rigid_end_card = 28,
    beamx_load_entry_card = 29,
    beamx_element_card = 30,
    beamx_extended_card = 68,
    beamx_load_table_card = 72,
    beamx_station_card = 79,
};

// A beam load set entry card after its defaults: set 0 takes `previous_set`; types 3, 4, 6, 9, 11
// and 12 take p4 = 1 for a zero p4 and then p3 = p1 for a zero p3; type 13 takes p6 = 1 for a zero
// p6. Error 29 for a card the load types cannot use.
BeamxLoadEntry beamx_load_entry(int previous_set, int set, int type, const std::array<double, 6>& p);

// A rigid-end set: D1, D2, D3 at I, then at J, and the axes they are given in (KSYS).
struct BeamxRigidEndSet {
    std::array<double, 6> offsets{};
    double ksys = 0;
};

// The offsets in the flexible-part axes, as the element routine takes them. KSYS > 0: as given;
// KSYS < 0: global, first turned into the element axes; then (KSYS <= 0) both ends turned by the
// rotation that brings axis 1 onto the line between the flexible ends, about axis 2 and then about
// the new axis 3 (the tilt beamx_axis_tilt builds from the turned offsets); error 69 when the zones
// reach past each other along the member.
std::array<double, 6> beamx_flexible_offsets(const BeamxRigidEndSet& set, const BeamFrame& frame);

void check_beamx_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

// One BEAMX group after its control card (words: type, NE, NGEOM, NLOAD, NMAT, NRIG, NEXT, NSTAT;
// then SHEAR and CONV).
void beamx_group(ElementGroup& group);

inline constexpr ElementModuleSpec beamx_module{.keyword = "BEAMX",
                                                .status_text = "Beamx",
                                                .element_type = 2,
                                                .card_words = 8,
                                                .extras = CardExtras::real_and_integer,
                                                .card_error = beamx_group_card,
                                                .allocation_error = beamx_allocation,
                                                .reads_temperatures = false,
                                                .check_card = &check_beamx_card,
                                                .worker = &beamx_group};

void run_beamx_module(Job& job);

}  // namespace klt
