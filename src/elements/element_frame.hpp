// The frame every element module shares: driver and group loop, per-element records, line-element generation.
#pragma once
#include "common/control_file.hpp"
#include "job/inactive_element.hpp"
#include "numeric/rigid_offsets.hpp"
#include "platform/record_file.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace klt {

class Listing;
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
    bool reads_temperatures = false;
    // Checks the card (raising card_error) and applies its defaults.
    void (*check_card)(std::span<std::int32_t, 14> header, const GroupCardExtras& extras) = nullptr;
    void (*worker)(ElementGroup& group) = nullptr;
};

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
// offsets may add. Packed stiffness, loads A..H (leading dimension capacity), masses, recovery
// matrix (leading dimension stress_rows), the load-set terms of the recovery rows (stress_rows
// per set) and the element type's tail of the stress record.
class ElementWorkArea {
public:
    ElementWorkArea(int own_freedoms, int capacity, int stress_rows, int tail_values);

    void clear();  // every matrix, load, mass, term and tail value to 0; ND back to own freedoms
    ElementArrays arrays();

    int own_freedoms() const { return own_freedoms_; }
    int capacity() const { return capacity_; }
    int stress_rows() const { return stress_rows_; }

    double& stiffness(int i, int j) { return stiffness_[i + j * (j + 1) / 2]; }  // 0-based, i <= j
    double& load(int freedom, int set) { return loads_[freedom + set * capacity_]; }
    double& recovery(int row, int freedom) { return recovery_[row + freedom * stress_rows_]; }
    double& load_set_term(int row, int set) { return terms_[row + set * stress_rows_]; }
    double& mass(int freedom) { return masses_[freedom]; }
    double& tail(int index) { return tail_[index]; }

    int freedoms = 0;  // ND
    std::vector<int> location;
    std::vector<int> dof_codes;

    // Stiffness triangle, the eight load vectors and the masses of the ND freedoms in use.
    std::vector<double> stiffness_values() const;
    // Recovery matrix, load-set terms and tail.
    std::vector<double> stress_values() const;

private:
    int own_freedoms_, capacity_, stress_rows_;
    std::vector<double> stiffness_, loads_, masses_, recovery_, terms_, tail_;
};

// Sets the location vector and DOF codes of `nodes` (freedoms_per_node each: translations, then
// rotations) from the node equation table.
void locate_element(ElementWorkArea& work, const NodeData& nodes, std::span<const int> element_nodes,
                    int freedoms_per_node);

// After the element's own matrices and location vector: rigid offsets, DOF code signs (all
// negative with a reaction flag), band and max_bandwidth, the stiffness record and, when wanted,
// the stress record. Returns the element band, 0 for an element without equations.
int finish_element(ElementGroup& group, ElementWorkArea& work, std::span<const int> element_nodes,
                   int freedoms_per_node, int material, int reaction_flag = 0);

// Sums of a group's active elements, listed after its last element.
struct GroupTotals {
    double volume = 0.0, weight = 0.0, mass = 0.0;
};
// Two blank lines, then "VOLUME =", "PESO =", "MASSA =" each as 1PD12.4, 8 blanks apart.
void list_group_totals(Listing& listing, const GroupTotals& totals);
// nskip blank lines in the group report.
void skip_lines(Listing& listing, int lines);

// The parts of a line-element card the generation rule looks at.
struct LineCard {
    int number = 0;     // N
    int node_i = 0;     // I <= 0: inactive card
    int node_j = 0;
    int increment = 1;  // KG, already 1 where the card gave 0
};

// Reads one card and checks its own values (the module's element-card error); the module holds
// the card's other values until the frame takes the card (from_card true below).
using LineCardReader = std::function<LineCard()>;
// from_card: the element of the card just read, whose values become those of the last active card;
// otherwise an element generated from the last active card before it.
using ActiveElement = std::function<void(int number, int node_i, int node_j, bool from_card)>;
using InactiveElement = std::function<void(int number)>;

// Cards name the last element they cover; elements skipped by an active card are generated
// from the previous active card, nodes advanced by that card's increment. Ends once element
// element_count is handled. Raises card_error for numbers outside 1..element_count or behind the
// next element, for generation without a previous active element and for generated nodes
// outside 1..node_count.
void generate_line_elements(int element_count, int node_count, int card_error, const LineCardReader& read_card,
                            const ActiveElement& active, const InactiveElement& inactive);

}  // namespace klt
