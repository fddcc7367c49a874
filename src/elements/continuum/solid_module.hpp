// The SOLID element module: groups of eight-node bricks and six-node wedges.
#pragma once
#include "elements/continuum/brick_element.hpp"
#include "elements/element_frame.hpp"

#include <cstdint>
#include <span>

namespace klt {

struct Job;

// NTYPE 5, NEL >= 1, NUMMAT, MAXTEMP, NPRES >= 0 and KFACE 0..6, else 66; NUMMAT and MAXTEMP 0 read as 1.
void check_solid_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

// One group: its card blocks, then its elements, records and report.
void solid_group(ElementGroup& group);

constexpr ElementModuleSpec solid_module{.keyword = "SOLID",
                                         .status_text = "Solid",
                                         .element_type = 5,
                                         .card_words = 6,
                                         .card_error = solid_group_card,
                                         .allocation_error = solid_allocation,
                                         .reads_temperatures = true,
                                         .check_card = &check_solid_card,
                                         .worker = &solid_group};

void run_solid_module(Job& job);

}  // namespace klt
