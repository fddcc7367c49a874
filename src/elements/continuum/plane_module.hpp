// PLANE groups: membranes in space and plane stress, plane strain and axisymmetric quadrilaterals.
#pragma once
#include "elements/continuum/continuum_cards.hpp"
#include "elements/element_frame.hpp"

namespace klt {

enum PlaneGroupError : int { plane_group_card = 34 };

// The selected stress points of an element: mask digits 10000 CEN, 1000 L-I, 100 J-K, 10 I-J,
// 1 K-L; rows 4 per point up to the highest selected (1 when none); the code as reported.
struct StressPoints {
    int mask = 0;
    int rows = 1;
    int reported = -1;
};

// Decodes a stress point code NS: a final 0 selects CEN, the other digits the side points in
// rising order. A triangle has no side K-L: its point 4 is dropped. Error 38 for a bad code.
StressPoints decode_stress_points(int code, bool triangle);

void check_plane_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

// One PLANE group after its control card (words: NTYPE, NEL, NUMMAT, MAXTEMP, KANAL, KFORM, NPRES).
void plane_group(ElementGroup& group);

inline constexpr ElementModuleSpec plane_module{.keyword = "PLANE",
                                                .status_text = "Plane",
                                                .element_type = 4,
                                                .card_words = 7,
                                                .extras = CardExtras::none,
                                                .card_error = plane_group_card,
                                                .allocation_error = plane_allocation,
                                                .reads_temperatures = true,
                                                .honours_single_x = true,
                                                .check_card = &check_plane_card,
                                                .worker = &plane_group};

void run_plane_module(Job& job);

}  // namespace klt
