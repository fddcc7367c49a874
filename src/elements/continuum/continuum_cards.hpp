// The card blocks every PLANE, SHELL and SOLID group shares: materials, pressures, multipliers, load table.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace klt {

class CardReader;
class Listing;

// PLANE's codes for its group's cards (SOLID and SHELL name theirs with their modules).
enum PlaneCardError : int {
    plane_allocation = 35,
    plane_material_card = 36,
    plane_element_card = 38,
    plane_pressure_card = 73,
    plane_load_table_card = 74,
};

// Per load set A..H: accelerations along global X, Y, Z (multiples of the weight), the temperature
// change multiplier, the pressure multiplier (always 1) and the angular velocity about global Z.
struct GlobalLoadMultipliers {
    std::array<std::array<double, 8>, 3> acceleration{};
    std::array<double, 8> temperature{};
    std::array<double, 8> pressure{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, 8> angular_velocity{};
};

// How a module's temperature rows are carded: PLANE two cards (7 + 4 values), SOLID two cards
// (7 + 6), SHELL one card of 7 values whose E(T), NU(NT), NU(ST) and A(T) are always derived.
enum class TemperatureCards { plane, solid, shell };

// Element card layouts: PLANE N, I, J, K, L, MAT, TREF, NS, KG, THICK; SOLID N, eight nodes, MAT,
// TREF, KG; SHELL N, I, J, K, L, MAT, t, TREF, gradient, KG.
enum class ElementCards { plane, solid, shell };

// One printed value of a temperature row: its heading and its column in the stored row.
struct RowColumn {
    std::string_view heading{};
    int column = 0;
};

// What the shared blocks do differently in each module: error codes, card layouts, report texts.
struct ContinuumCardSpec {
    int material_error = 0;
    int temperature_error = 0;
    int pressure_error = 0;
    int load_table_error = 0;
    int element_error = 0;
    int allocation_error = 0;
    TemperatureCards temperature_cards = TemperatureCards::plane;
    int row_columns = 11;            // T and the constants of a stored temperature row
    bool material_axis_nodes = false;  // SOLID: three node numbers after beta
    bool pressure_face = false;        // SOLID: a face code on the pressure card
    bool pressure_labels = false;      // SHELL: free pressure numbers, kept in order of first use
    // SHELL: a material's title and headings are listed before its temperature rows, each row as it
    // is read after a blank line, so that a bad row follows the rows already taken.
    bool rows_listed_as_read = false;

    std::string_view material_title{};      // followed by the material number
    std::string_view material_heading{};
    std::string_view material_nodes_heading{};  // SOLID's three axis nodes, after material_heading
    std::array<std::vector<RowColumn>, 2> row_lines;  // the printed lines of a temperature row
    std::string_view pressure_heading{};
    bool pressure_face_column = false;    // PLANE "I-J", SOLID the face number
    std::string_view multiplier_temperature{};  // headings of the temperature and angular velocity columns
    std::string_view multiplier_angular{};
    std::string_view load_table_title{};

    ElementCards element_cards = ElementCards::plane;
    // Generated elements take the values of the card that ends their run (PLANE) or of the last
    // active card before them; their nodes advance by that card's increment.
    bool generated_from_current_card = true;
};

extern const ContinuumCardSpec plane_cards;
extern const ContinuumCardSpec solid_cards;
extern const ContinuumCardSpec shell_cards;

// Counts from the group control card, already defaulted (NUMMAT and MAXTEMP at least 1).
struct ContinuumGroupSizes {
    int elements = 0;     // NEL
    int materials = 1;    // NUMMAT
    int max_rows = 1;     // MAXTEMP
    int pressures = 0;    // NPRES
};

struct ContinuumMaterial {
    bool defined = false;
    double weight = 0;    // per unit volume
    double density = 0;   // mass per unit volume
    double beta = 0;      // material angle, degrees
    int rows = 0;         // NT
    int axes_code = 0;    // SOLID: -1 angle, 0 global axes, > 0 three nodes
    std::array<int, 3> axis_nodes{};
    std::vector<double> table;  // NT rows of row_columns values: T, then the constants

    std::span<const double> row(int i, int columns) const {
        return std::span<const double>(table).subspan(static_cast<std::size_t>(i) * columns, columns);
    }
};

enum class PressureKind : int { uniform = 1, hydrostatic = 2 };

struct PressureLoad {
    bool defined = false;
    int number = 0;         // as carded (SHELL: the label)
    int type = 0;           // 1 uniform, 2 hydrostatic
    int face = 0;           // PLANE 0 (side I-J), SOLID 1..6
    double value = 0;
    double free_surface_z = 0;

    // Pressure at height z: a hydrostatic load acts only below its free surface.
    double at_height(double z) const;
};

// NEL rows of 8 entries: the pressure (position in the pressure list, 1-based) acting on each
// element in each load set, 0 for none.
class ElementLoadTable {
public:
    ElementLoadTable() = default;
    explicit ElementLoadTable(int elements) : elements_(elements), entries_(8 * static_cast<std::size_t>(elements)) {}

    int elements() const { return elements_; }
    int& at(int element, int set) { return entries_[8 * static_cast<std::size_t>(element - 1) + set]; }
    int at(int element, int set) const { return entries_[8 * static_cast<std::size_t>(element - 1) + set]; }
    bool any(int element) const;

private:
    int elements_ = 0;
    std::vector<int> entries_;
};

// Everything a group's cards give before its element cards.
struct ContinuumGroupTables {
    std::vector<ContinuumMaterial> materials;  // material M at M - 1
    std::vector<PressureLoad> pressures;       // position p at p - 1
    GlobalLoadMultipliers multipliers;
    ElementLoadTable load_table;

    const ContinuumMaterial* material(int number) const;
    // Pressure on `element` in load set `set` (0..7), a hydrostatic load taken at height z.
    double set_pressure(int element, int set, double z) const;
};

// Reads the material, pressure, multiplier and element load table blocks of a group, card by
// card, with each module's checks, defaults and codes. With a listing each block is listed as its
// cards are read, so a failing card follows the last block listed; without one nothing but the
// cards is touched. node_count bounds SOLID's axis nodes.
ContinuumGroupTables read_group_tables(CardReader& cards, const ContinuumCardSpec& layout,
                                       const ContinuumGroupSizes& sizes, int node_count, Listing* listing);

// The values of one element card, defaults applied (MAT and KG 0 read as 1).
struct ContinuumElementCard {
    int number = 0;
    std::array<int, 8> nodes{};  // PLANE and SHELL use four; a SOLID wedge repeats K and O
    int material = 1;
    double reference_temperature = 0;
    int increment = 1;
    double thickness = 0;   // PLANE THICK, SHELL t, as carded
    double gradient = 0;    // SHELL
    int stress_points = 0;  // PLANE NS, as carded
};

// An element a card produced, active: its number, nodes and the card whose values it takes.
struct ContinuumElement {
    int number = 0;
    std::span<const int> nodes;
    const ContinuumElementCard& values;
    bool from_card = false;  // the card's own element, not one generated before it
};

// The module's own checks of an active card after the shared ones (its element-card error);
// it may settle values such as PLANE's thickness.
using ElementCardCheck = std::function<void(ContinuumElementCard&)>;
using ContinuumElementSink = std::function<void(const ContinuumElement&)>;

// Reads element cards until element NEL is handled, generating the elements between cards and
// reporting inactive ones. Shared checks of an active card: MAT in 0..NUMMAT and given by a
// material card, every node in 1..node_count; numbering and generation as the element frame rules.
void read_continuum_elements(CardReader& cards, const ContinuumCardSpec& layout, const ContinuumGroupTables& tables,
                             int node_count, const ElementCardCheck& check, const ContinuumElementSink& active,
                             const std::function<void(int number)>& inactive);

// Mean temperature of an element's distinct nodes (1-based), node temperatures stored per node or
// as one value for all.
double element_temperature(std::span<const int> distinct_nodes, std::span<const double> node_temperatures);

}  // namespace klt
