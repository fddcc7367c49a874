// BEAM element groups: space-frame members with shear deformation, releases, loads and sections.
#pragma once
#include "elements/line/beam_element.hpp"
#include "elements/element_frame.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace klt {

// Codes 30 to 32 of the element cards and geometry are in beam_element.hpp.
enum BeamModuleError : int {
    beam_group_card = 24,
    beam_allocation = 25,
    beam_material_card = 26,
    beam_section_card = 27,
    beam_fixed_end_card = 28,
    beam_load_card = 29,
};

// The material row as stored from a card's E, nu, w, alpha, rho.
BeamMaterial beam_material_row(double e, double poisson, double weight, double alpha, double density);

class CardReader;
class Listing;

// NMAT material cards m, E, nu, w, alpha, rho, listed as read under a heading whose Poisson column
// is titled `poisson_heading`; stored with G and E alpha. Error 26 for a bad card or a material no
// card gave.
std::vector<BeamMaterial> read_beam_materials(CardReader& cards, Listing& listing, int nmat,
                                              std::string_view poisson_heading);

// The section row as stored: shape formulas for a type above 0, then J, I2, I3 of exactly 0 set
// to 1e-10; `shape_type` becomes the type the table prints. Error 27 for a non-positive area or a
// negative shear area, torsion constant or inertia.
BeamSection beam_section_row(const BeamSection& card_values, int& shape_type);

// One BEAM group after its control card (header words: type, NE, NPROP, NFEF, NMAT, NLOAD).
void beam_group(ElementGroup& group);

void check_beam_card(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode);

inline constexpr ElementModuleSpec beam_module{.keyword = "BEAM",
                                               .status_text = "Beam",
                                               .element_type = 2,
                                               .card_words = 6,
                                               .extras = CardExtras::none,
                                               .card_error = beam_group_card,
                                               .allocation_error = beam_allocation,
                                               .reads_temperatures = false,
                                               .check_card = &check_beam_card,
                                               .worker = &beam_group};

void run_beam_module(Job& job);

}  // namespace klt
