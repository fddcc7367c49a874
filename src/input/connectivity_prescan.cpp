// Reads ahead through the node and element cards for the connectivity that renumbering needs.
#include "input/connectivity_prescan.hpp"

#include "elements/continuum/continuum_cards.hpp"
#include "elements/continuum/plane_module.hpp"
#include "elements/continuum/shell_module.hpp"
#include "elements/continuum/solid_module.hpp"
#include "elements/element_frame.hpp"
#include "elements/line/beam_module.hpp"
#include "elements/line/beamx_module.hpp"
#include "elements/line/bound.hpp"
#include "elements/line/truss.hpp"
#include "input/cuthill_mckee.hpp"
#include "input/nodal_data.hpp"
#include "job/card_reader.hpp"
#include "job/command_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/memory.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace klt {
namespace {

constexpr int max_groups = 32;

enum class Module { truss, beam, beamx, plane, solid, shell, bound };

struct ModuleRow {
    std::string_view keyword;
    Module module;
    int type;                       // slot layout
    const ElementModuleSpec* group_card;  // as the module reads and checks it
    int element_card = 0;           // the module's code for an element number or node out of range
};

constexpr std::array<ModuleRow, 7> module_rows{{
    {"TRUSS", Module::truss, 1, &truss_module, truss_element_card},
    {"BEAM", Module::beam, 2, &beam_module, beam_element_card},
    {"BEAMX", Module::beamx, 2, &beamx_module, beamx_element_card},
    {"PLANE", Module::plane, 4, &plane_module, plane_element_card},
    {"SOLID", Module::solid, 5, &solid_module, solid_element_card},
    {"SHELL", Module::shell, 6, &shell_module, shell_element_card},
    {"BOUND", Module::bound, 7, &bound_module, bound_spring_node},
}};

class Prescan {
public:
    Prescan(Job& job, int node_count) : job_(job), cards_(job.cards), node_count_(node_count) {}

    std::vector<ConnectivityGroup> read(int group_count) {
        std::vector<ConnectivityGroup> groups;
        if (group_count > max_groups) report_solver_error(input_control_card);
        ConnectivityGroup links{2, {}};
        read_node_cards(links);
        if (!links.nodes.empty()) {
            if (group_count + 1 > max_groups) report_solver_error(input_control_card);
            groups.push_back(std::move(links));
        }
        for (int g = 0; g < group_count; ++g) groups.push_back(read_group());
        return groups;
    }

private:
    // Node cards as INPUT reads and checks them, up to the card of the last node; each tied or
    // coupled freedom links its node to the partner.
    void read_node_cards(ConnectivityGroup& links) {
        int previous = 0;
        for (;;) {
            const NodeCard c = read_node_card(cards_);
            check_node_card(c, previous, node_count_, job_.status.dof_per_node);
            std::array<int, 6> partners{};
            int count = 0;
            for (const auto code : c.codes) {
                const int k = std::abs(code);
                if (k > 1 && std::find(partners.begin(), partners.begin() + count, k) == partners.begin() + count) {
                    partners[count++] = k;
                    links.nodes.insert(links.nodes.end(), {c.node, k});
                }
            }
            previous = c.node;
            if (c.node == node_count_) return;
        }
    }

    void skip_lines(long count) {
        std::string line;
        for (long i = 0; i < count; ++i)
            if (!cards_.input().next_line(line)) report_solver_error(unreadable_card);
    }

    // Cards up to and including the first whose leading value is 0.
    void skip_load_table() {
        for (;;) {
            int leading = 0;
            cards_.next().read(leading);
            if (leading == 0) return;
        }
    }

    // At least `end` slot words, growing by doubling up to the group's `full` size.
    static void grow_slots(ConnectivityGroup& group, std::size_t end, std::size_t full) {
        if (group.nodes.size() < end) group.nodes.resize(std::min(full, std::max(end, 2 * group.nodes.size())));
    }

    const ModuleRow& find_group_keyword() {
        std::string line;
        for (;;) {
            if (!cards_.input().next_line(line)) report_solver_error(unreadable_card);
            const std::string keyword = keyword_of(line);
            for (const auto& row : module_rows)
                if (keyword == row.keyword) return row;
        }
    }

    // The group card read and checked as its module reads and checks it, so that a card fault
    // stops the job with the module's code whether or not the nodes are renumbered; only a type
    // outside 1..7 or no elements is the read-ahead's own fault.
    std::array<std::int32_t, 14> read_group_card(const ElementModuleSpec& module) {
        std::array<std::int32_t, 14> w{};
        const GroupCardExtras extras = klt::read_group_card(cards_, module, w);
        if (w[0] < 1 || w[0] > 7 || w[1] < 1) report_solver_error(prescan_group_card);
        module.check_card(w, extras, job_.settings.interface_mode());
        return w;
    }

    ConnectivityGroup read_group() {
        const ModuleRow& row = find_group_keyword();
        // Counts as the module takes them: checked, and 0 read as 1 where the module does so.
        const std::array<std::int32_t, 14> w = read_group_card(*row.group_card);
        const int type = w[0];
        const int ne = w[1];

        ConnectivityGroup group{row.type, {}};
        // The slots grow with the element cards that fill them, so an element count costs memory
        // only as far as its cards go; one whose slots could never be held stops at once.
        const std::size_t slots = static_cast<std::size_t>(ne) * group.width();
        if (!memory_can_hold(slots, sizeof(std::int32_t))) report_solver_error(input_allocation);

        switch (row.module) {
        case Module::truss:
            skip_lines(w[2] + 4L);
            read_elements(group, ne, row.element_card, 2, 6, IncrementFrom::last_active_card);
            break;
        case Module::beam: {
            const long nprop = w[2], nfef = w[3], nmat = w[4], nload = w[5];
            skip_lines(nmat + nprop + 3 + 2 * nfef + 2 * nload);
            read_elements(group, ne, row.element_card, 2, 13, IncrementFrom::last_active_card);
            break;
        }
        case Module::beamx: {
            const long ngeom = w[2], nload = w[3], nmat = w[4], nrig = w[5], next = w[6];
            const bool interface_mode = job_.settings.interface_mode() == 1 || job_.settings.interface_mode() == 3;
            const long nstat = interface_mode ? 0 : w[7];
            skip_lines(nmat + ngeom + next + nrig + 3 + nload);
            if (nload > 0) skip_load_table();
            skip_lines(nstat);
            read_elements(group, ne, row.element_card, 2, 13, IncrementFrom::last_active_card, interface_mode);
            break;
        }
        case Module::plane:
            if (type == 3) group.type = 3;
            read_continuum_group(group, plane_cards, {ne, w[2], w[3], w[6]});
            break;
        case Module::solid:
            read_continuum_group(group, solid_cards, {ne, w[2], w[3], w[4]});
            break;
        case Module::shell:
            read_continuum_group(group, shell_cards, {ne, w[2], w[3], w[5]});
            break;
        case Module::bound:
            skip_lines(1);
            read_springs(group, ne, row.element_card);
            break;
        }
        group.nodes.resize(slots);
        return group;
    }

    // The shared continuum blocks and element cards through the modules' own reading layer, with
    // nothing listed.
    void read_continuum_group(ConnectivityGroup& group, const ContinuumCardSpec& layout, ContinuumGroupSizes sizes) {
        const ContinuumGroupTables tables = read_group_tables(cards_, layout, sizes, node_count_, nullptr);
        const int width = group.width();
        read_continuum_elements(
            cards_, layout, tables, node_count_, [](ContinuumElementCard&) {},
            [&](const ContinuumElement& e) {
                grow_slots(group, static_cast<std::size_t>(e.number) * width,
                           static_cast<std::size_t>(sizes.elements) * width);
                std::copy(e.nodes.begin(), e.nodes.begin() + std::min<std::ptrdiff_t>(width, e.nodes.size()),
                          group.nodes.begin() + static_cast<std::ptrdiff_t>(e.number - 1) * width);
            },
            [](int) {});
    }

    // Element cards by the module's generation rule: N first, then the nodes, the increment at
    // `increment_position` (1-based); the values between are read as reals, as the cards hold
    // integers and reals there.
    void read_elements(ConnectivityGroup& group, int ne, int element_card, int nodes_per_element,
                       int increment_position, IncrementFrom rule, bool extra_card_rule = false) {
        const int width = group.width();
        ElementGeneration generation{ne, nodes_per_element, node_count_, element_card, rule};
        bool extra_card = false;
        const auto read_card = [&] {
            GenerationCard g;
            std::array<double, 16> between{};
            auto card = cards_.next();
            card.read(g.number, std::span<int>(g.nodes).first(nodes_per_element),
                      std::span<double>(between).first(increment_position - 2 - nodes_per_element), g.increment);
            if (g.number < 1 || g.number > ne) report_solver_error(element_card);
            if (g.nodes[0] > 0) {
                check_active_nodes(g, nodes_per_element, element_card, group.type == 1);
                // Under interface modes 1 and 3 a station code from -8 to -1 brings one more card.
                extra_card = extra_card_rule && between[4] < 0 && between[4] >= -8;
            }
            if (g.increment == 0) g.increment = 1;
            return g;
        };
        const auto active = [&](int number, std::span<const int> nodes, bool from_card) {
            grow_slots(group, static_cast<std::size_t>(number) * width, static_cast<std::size_t>(ne) * width);
            std::copy(nodes.begin(), nodes.begin() + nodes_per_element,
                      group.nodes.begin() + static_cast<std::ptrdiff_t>(number - 1) * width);
            if (from_card && extra_card) {
                extra_card = false;
                skip_lines(1);
            }
        };
        generate_elements(generation, read_card, active, [](int) {});
    }

    // An active card's nodes: the first within 1..node_count and the rest too; a truss also
    // needs two distinct ends.
    void check_active_nodes(const GenerationCard& g, int count, int code, bool truss) const {
        if (g.nodes[0] > node_count_) report_solver_error(code);
        for (int i = 1; i < count; ++i)
            if (g.nodes[i] < 1 || g.nodes[i] > node_count_) report_solver_error(code);
        if (truss && g.nodes[0] == g.nodes[1]) report_solver_error(code);
    }

    // Spring cards: a series repeats the first card's springs at every increment up to the end
    // card's node; a node below 1 is an inactive spring.
    void read_springs(ConnectivityGroup& group, int ne, int spring_node_code) {
        int element = 0;
        int series_node = 0, series_increment = 0;
        while (element < ne) {
            int node = 0, code = 0, kd = 0, kr = 0, increment = 0;
            std::array<double, 3> c{};
            cards_.next().read(node, code, std::span<double>(c), kd, kr, increment);
            if (node > node_count_) report_solver_error(spring_node_code);
            if (node < 1) {
                ++element;
                series_increment = 0;
                continue;
            }
            if (series_increment > 0) {
                int n = series_node;
                do {
                    if (series_increment > node_count_ - n) report_solver_error(spring_node_code);
                    n += series_increment;
                    grow_slots(group, element + 1, ne);
                    group.nodes[element++] = n;
                } while (n < node && element < ne);
                series_increment = 0;
                continue;
            }
            grow_slots(group, element + 1, ne);
            group.nodes[element++] = node;
            series_node = node;
            series_increment = increment;
        }
    }

    Job& job_;
    CardReader& cards_;
    int node_count_;
};

}  // namespace

void prescan_connectivity(Job& job, std::span<std::int32_t> work, int node_count, int group_count, int& option) {
    CardReader& cards = job.cards;
    const std::size_t first_node_card = cards.line_index();
    std::vector<ConnectivityGroup> groups;
    try {
        try {
            groups = Prescan(job, node_count).read(group_count);
        } catch (const std::bad_alloc&) {
            report_solver_error(input_allocation);
        } catch (const std::length_error&) {
            report_solver_error(input_allocation);
        }
    } catch (const SolverError&) {
        // The first node card is line 4, counting the INPUT line as line 1.
        const auto line = 3 + static_cast<long long>(cards.line_index() - first_node_card);
        job.listing.list_line(std::string_view{}, 1, 0);
        job.listing.list_line("Errore nei Dati alla Linea" + field_i(line, 7), 0, style_red);
        throw;
    }
    cards.seek(first_node_card);

    const Renumbering result = renumber_cuthill_mckee(groups, node_count);
    list_renumbering(job.listing, result);
    std::copy(result.order_values.begin(), result.order_values.end(), work.begin());
    if (!result.accepted) option = 0;
}

}  // namespace klt
