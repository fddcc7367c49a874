// The frame every element module shares: driver and group loop, per-element records, line-element generation.
#pragma once
#include "common/control_file.hpp"
#include "job/inactive_element.hpp"
#include "numeric/rigid_offsets.hpp"
#include "platform/record_file.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace klt {

class Listing;
class CardReader;
struct Job;

// Element stress records, group headers and stress placeholders are written only for jobs with
// load cases or an eigen analysis that goes on to stresses.
constexpr bool stress_records_wanted(int load_case_count, int analysis_code) {
    return load_case_count > 0 || analysis_code >= 2;
}

// Node data held for the whole module run, as the job control file stores it.
struct NodeData {
    int node_count = 0;
    std::vector<int> equations;  // node equation table, freedom by freedom (6 * node_count)
    std::vector<double> x, y, z, t;  // t only for the modules that read temperatures
    // The status block's node data flags may stand one value for every node: X of node 1 (first_x)
    // or T of node 1 (first_t). The arrays then hold that value for every node.
    bool single_x = false;
    bool single_t = false;

    NodeTableView view() const { return {node_count, equations, x, y, z}; }
    Vec3 position(int node) const { return {x[node - 1], y[node - 1], z[node - 1]}; }
    int equation(int node, int freedom) const { return equations[(freedom - 1) * node_count + node - 1]; }
};

// Values some group control cards carry after their group_header words.
enum class CardExtras {
    none,
    integer,           // BOUND: reaction switch
    real_and_integer,  // BEAMX, SHELL
};
struct GroupCardExtras {
    double real = 0.0;
    std::int32_t integer = 0;
};

struct ElementGroup;

// One row of the element module table: what differs between the element modules' drivers.
struct ElementModuleSpec {
    std::string_view keyword;
    std::string_view status_text;
    int element_type = 0;
    int card_words = 0;  // group_header words cleared and read from the group control card
    CardExtras extras = CardExtras::none;
    int card_error = 0;
    int allocation_error = 0;
    bool reads_temperatures = false;  // node data flags 2 and above then stand first_t for every T
    bool honours_single_x = false;    // node data flags other than 0 and 2 stand first_x for every X
    // Checks the card (raising card_error) and applies its defaults, which may depend on the job's
    // interface mode (0, or 1..3 for /V, /Y, /Z).
    void (*check_card)(std::span<std::int32_t, 14> header, const GroupCardExtras& extras, int interface_mode) = nullptr;
    void (*worker)(ElementGroup& group) = nullptr;
};

// Reads the group control card as the module does: `header`'s first card_words words, cleared
// first, then the further values.
GroupCardExtras read_group_card(CardReader& cards, const ElementModuleSpec& module,
                                std::span<std::int32_t, 14> header);

// What a group worker gets from the driver. Status words (max_bandwidth, load_case_count,
// analysis_code) are in job.status and are updated there.
struct ElementGroup {
    Job& job;
    const ElementModuleSpec& module;
    const NodeData& nodes;
    int number = 0;  // groups_done, this group counted
    GroupCardExtras extras;
    bool stress_wanted = false;

    std::span<const std::int32_t, 14> header() const;
    int element_count() const { return header()[1]; }  // NE
    RecordFile& stiffness_file() const;
    RecordFile& stress_file() const;
    void report_inactive(int element_number) const;
    // A group array of `count` values of `value_bytes` each; the module's allocation error when
    // the size is negative or beyond what a 4-byte size can hold.
    std::size_t checked_size(std::int64_t count, std::int64_t value_bytes) const;
};

// Runs the element module of `module`: files, status block, node data, its consecutive groups,
// and the status block written back at a normal end.
void run_element_module(Job& job, const ElementModuleSpec& module);

// The element arrays of one element in a module's work area, sized for the freedoms that rigid
// offsets may add: packed stiffness, loads A..H (leading dimension capacity), masses, recovery
// matrix (leading dimension stress_rows), the load-set terms of the recovery rows (stress_rows per
// set), the corner arrays (corner_values per stress row and freedom, corner fastest) and the
// element type's tail of the stress record. The stress row count may change from element to
// element up to the count the area was built for.
class ElementWorkArea {
public:
    ElementWorkArea(int own_freedoms, int capacity, int max_stress_rows, int tail_values, int corner_values = 0);

    void clear();  // every matrix, load, mass, term, corner and tail value to 0; ND back to own freedoms
    // Stress rows of the next element, 0..max_stress_rows; call before filling its recovery rows.
    void set_stress_rows(int rows);
    ElementArrays arrays();

    int own_freedoms() const { return own_freedoms_; }
    int capacity() const { return capacity_; }
    int stress_rows() const { return stress_rows_; }
    int max_stress_rows() const { return max_stress_rows_; }
    int corner_values() const { return corner_values_; }

    double& stiffness(int i, int j) { return stiffness_[i + j * (j + 1) / 2]; }  // 0-based, i <= j
    double& load(int freedom, int set) { return loads_[freedom + set * capacity_]; }
    double& recovery(int row, int freedom) { return recovery_[row + freedom * stress_rows_]; }
    double& load_set_term(int row, int set) { return terms_[row + set * stress_rows_]; }
    double& corner(int corner, int row, int freedom) {
        return corners_[corner + corner_values_ * (row + stress_rows_ * freedom)];
    }
    double& mass(int freedom) { return masses_[freedom]; }
    double& tail(int index) { return tail_[index]; }

    int freedoms = 0;  // ND
    std::vector<int> location;
    std::vector<int> dof_codes;

    std::vector<std::byte> record_bytes;  // the record being written, reused from element to element

    // Stiffness triangle, the eight load vectors and the masses of the ND freedoms in use.
    using StiffnessPieces = std::array<std::span<const double>, 10>;
    StiffnessPieces stiffness_pieces() const;
    std::vector<double> stiffness_values() const;  // the pieces joined
    // Recovery matrix, load-set terms, corner arrays and tail of the ND freedoms in use.
    using StressPieces = std::array<std::span<const double>, 4>;
    StressPieces stress_pieces() const;
    std::vector<double> stress_values() const;

private:
    int own_freedoms_, capacity_, max_stress_rows_, stress_rows_, corner_values_;
    std::vector<double> stiffness_, loads_, masses_, recovery_, terms_, corners_, tail_;
};

// Sets the location vector and DOF codes of `nodes` (freedoms_per_node each: translations, then
// rotations) from the node equation table.
void locate_element(ElementWorkArea& work, const NodeData& nodes, std::span<const int> element_nodes,
                    int freedoms_per_node);

// Rigid offsets and couplings of an element whose freedoms run node by node (freedoms_per_node
// each): the location vector then holds equation numbers only, and ND may have grown. `hanging`:
// per element node, where its translation masses hang (ElementArrays::hanging).
void apply_element_rigid_offsets(const ElementGroup& group, ElementWorkArea& work, std::span<const int> element_nodes,
                                 int freedoms_per_node, std::span<const Vec3> hanging = {});

// After the element's matrices, equations and DOF codes are final: DOF code signs (all negative
// with a reaction flag), band and max_bandwidth, the stiffness record and, when wanted, the stress
// record. Returns the element band, 0 for an element without equations.
int write_element_records(ElementGroup& group, ElementWorkArea& work, int material, int reaction_flag = 0);

// Both steps, for the elements whose freedoms run node by node.
int finish_element(ElementGroup& group, ElementWorkArea& work, std::span<const int> element_nodes,
                   int freedoms_per_node, int material, int reaction_flag = 0, std::span<const Vec3> hanging = {});

// Sums of a group's active elements, listed after its last element.
struct GroupTotals {
    double volume = 0.0, weight = 0.0, mass = 0.0;
};
// Two blank lines, then "VOLUME =", "PESO =", "MASSA =" each as 1PD12.4, 8 blanks apart.
void list_group_totals(Listing& listing, const GroupTotals& totals);
// nskip blank lines in the group report.
void skip_lines(Listing& listing, int lines);

// Where the node increment of generated elements comes from: the last active card before them
// (line elements, SOLID, SHELL) or the card that ends the run of generated elements (PLANE).
enum class IncrementFrom { last_active_card, current_card };

inline constexpr int max_element_nodes = 8;

// The parts of an element card the generation rule looks at.
struct GenerationCard {
    int number = 0;                              // N
    std::array<int, max_element_nodes> nodes{};  // the element's nodes; a first node <= 0: inactive card
    int increment = 1;                           // KG, already 1 where the card gave 0
};

struct ElementGeneration {
    int element_count = 0;      // NE
    int nodes_per_element = 2;  // 1..max_element_nodes
    int node_count = 0;
    int card_error = 0;
    IncrementFrom increment = IncrementFrom::last_active_card;
};

// Reads one card and checks its own values (the module's element-card error); the module holds
// the card's other values until the frame takes the card (from_card true below).
using GenerationCardReader = std::function<GenerationCard()>;
// from_card: the element of the card just read, whose values become those of the last active card;
// otherwise an element generated before it.
using ActiveElement = std::function<void(int number, std::span<const int> nodes, bool from_card)>;
using InactiveElement = std::function<void(int number)>;

// Cards name the last element they cover; an inactive card makes every element up to its number
// inactive. Elements skipped by an active card are generated from the last active element, each
// node advanced by the increment of `rule`. Ends once element element_count is handled. Raises
// card_error for numbers outside 1..element_count or behind the next element, for generation
// without a previous active element and for generated nodes outside 1..node_count.
void generate_elements(const ElementGeneration& rule, const GenerationCardReader& read_card,
                       const ActiveElement& active, const InactiveElement& inactive);

}  // namespace klt
