// BOUND element groups: one-node translational and rotational springs with imposed displacements.
#include "elements/line/bound.hpp"

#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <array>
#include <cmath>

namespace klt {

namespace {

constexpr int bound_freedoms = 6;
constexpr int bound_capacity = 12;
// Row 0 receives the force of the translational spring and row 1 the moment of the rotational one,
// so one element carries both kinds.
constexpr int bound_stress_rows = 2;

struct SpringCard {
    std::int32_t node = 0;  // N
    std::int32_t code = 0;  // NI
    Vec3 c{};               // CX, CY, CZ
    std::int32_t translation = 0;  // KD
    std::int32_t rotation = 0;     // KR
    std::int32_t increment = 0;    // KG
    double displacement = 0.0;     // U
    double turn = 0.0;             // R
    double stiffness = 0.0;        // k
};

// Values whose product with NI is not 0 name nodes; true when all three truncate into 1..node_count.
bool direction_nodes_valid(const Vec3& c, int node_count) {
    // Card values are reals, so 3.9 names node 3 and 0.5 truncates to 0 and fails. The negated
    // test also rejects a NaN, which would pass a plain out-of-range comparison.
    for (double v : c) {
        const double n = std::trunc(v);
        if (!(n >= 1 && n <= node_count)) return false;
    }
    return true;
}

// With NI 0 the product is 0, so direction cosines are not checked as node numbers. One zero among
// CX, CY, CZ is enough to leave the node-number reading.
bool names_nodes(const SpringCard& s) { return s.code * s.c[0] * s.c[1] * s.c[2] != 0; }

SpringCard read_spring_card(CardReader& cards, int node_count) {
    SpringCard s;
    cards.next().read(s.node, s.code, s.c[0], s.c[1], s.c[2], s.translation, s.rotation, s.increment,
                      s.displacement, s.turn, s.stiffness);
    // A card without a node stands for an inactive element: it returns before the checks, so its
    // remaining fields may hold anything.
    if (s.node < 1) return s;
    if (s.node > node_count) report_solver_error(bound_spring_node);
    if (s.code < -6 || s.code > node_count) report_solver_error(bound_direction_code);
    if (names_nodes(s) && !direction_nodes_valid(s.c, node_count)) report_solver_error(bound_direction_node);
    if (s.stiffness < 0) report_solver_error(bound_negative_stiffness);
    // Zero or blank stiffness means the default, which makes the spring act as a nearly rigid
    // support. Negative values were refused above, so k > 0 from here on.
    if (s.stiffness == 0) s.stiffness = bound_default_stiffness;
    return s;
}


void list_heading(Listing& listing, int group, int ne) {
    ReportLine title;
    title << "........  ELEMENTI BOUNDARY - GRUPPO" << field_i(group, 5);
    listing.list_line(title, 0, style_blue);
    skip_lines(listing, 1);
    ReportLine count;
    count << "Numero di Elementi =" << field_i(ne, 6);
    listing.list_line(count, 0, style_dark_blue);
    skip_lines(listing, 2);
    listing.list_line("DATI ELEMENTI BOUNDARY", 0, style_blue);
    skip_lines(listing, 1);
    listing.list_line("  Elem     N  Cos(X)  Cos(Y)  Cos(Z) Kd Kr      Spost.      Rotaz.   Rigidezza", 0,
                      style_dark_blue);
    skip_lines(listing, 1);
}

void list_multipliers(Listing& listing, const std::array<double, 8>& m) {
    skip_lines(listing, 4);
    listing.page_check(4);
    listing.list_line("MOLTIPLICATORI DEL CARICO DI ELEMENTO", 0, style_blue);
    skip_lines(listing, 1);
    for (int half = 0; half < 2; ++half) {
        ReportLine line;
        line << (half == 0 ? "A,B,C,D:  " : "E,F,G,H:  ");
        for (int k = 0; k < 4; ++k) line << field_e(m[4 * half + k], 12, 4, 'E', true);
        listing.list_line(line, 0, style_dark_blue);
    }
}

// The springs of a first card, as formed before any rigid offset: every element of its series
// starts from these.
struct Spring {
    SpringCard card;
    Vec3 d{};
    ElementWorkArea work{bound_freedoms, bound_capacity, bound_stress_rows, 0};
};

// Builds K = k d d^T and the load k U d per unit multiplier. With d = (0.6, 0.8, 0), k = 100 and U
// = 0.01 the block holds 36, 48 and 64, the load is (0.6, 0.8, 0) and the load-set term is -1; a
// node that moves exactly U along d then reports 100 * 0.01 - 1 = 0.
void form_spring(Spring& spring, const NodeData& nodes, const std::array<double, 8>& m) {
    const SpringCard& s = spring.card;
    Vec3 d = bound_direction(nodes, s.node, s.code, s.c);
    const double length_squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Catches coincident nodes, parallel node pairs and a zero vector before the division by the
    // length; a NaN fails the test too.
    if (!(length_squared > 0)) report_solver_error(bound_zero_direction);
    const double length = std::sqrt(length_squared);
    for (double& v : d) v /= length;
    spring.d = d;

    ElementWorkArea& w = spring.work;
    // The same Spring serves one first card after another, and a spring whose flag is 0 writes
    // nothing, so old entries must go first.
    w.clear();
    const double k = s.stiffness;
    std::array<double, 6> base{};
    // Row 0 the force along d, row 1 the moment about d. The load-set terms take off the imposed
    // part, so that the reported force is k (d.u - U) per unit multiplier.
    const auto spring_block = [&](int first, int row, double imposed) {
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i <= j; ++i) w.stiffness(first + i, first + j) = k * d[i] * d[j];
            base[first + j] = imposed * k * d[j];
            w.recovery(row, first + j) = k * d[j];
        }
        for (int set = 0; set < 8; ++set) w.load_set_term(row, set) = -k * imposed * m[set];
    };
    // Both springs share d and k. Translation fills freedoms 0 to 2 and rotation 3 to 5, with no
    // terms coupling them.
    if (s.translation != 0) spring_block(0, 0, s.displacement);
    if (s.rotation != 0) spring_block(3, 1, s.turn);
    for (int set = 0; set < 8; ++set)
        for (int p = 0; p < bound_freedoms; ++p) w.load(p, set) = base[p] * m[set];
}

}  // namespace

Vec3 bound_direction(const NodeData& nodes, int node, int code, const Vec3& c) {
    if (code < 0) {
        Vec3 axis{};
        // Code -5 gives (5 - 1) % 3 = 1 and lies below -3, hence the axis -Y.
        axis[(-code - 1) % 3] = code >= -3 ? 1.0 : -1.0;
        return axis;
    }
    if (code == 0) return c;
    const Vec3 pi = nodes.position(code);
    if (c[0] * c[1] * c[2] != 0) {
        // Truncates as direction_nodes_valid does, so the nodes looked up are the ones that were
        // checked.
        const auto at = [&](double v) { return nodes.position(static_cast<int>(std::trunc(v))); };
        const Vec3 pa = at(c[0]), pb = at(c[1]), pc = at(c[2]);
        return cross_product({pa[0] - pi[0], pa[1] - pi[1], pa[2] - pi[2]},
                             {pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]});
    }
    // If NI is the node itself or lies at the same point this is the zero vector, which
    // form_spring reports.
    const Vec3 from = nodes.position(node);
    return {pi[0] - from[0], pi[1] - from[1], pi[2] - from[2]};
}

void check_bound_card(std::span<std::int32_t, 14> header, const GroupCardExtras&, int) {
    if (header[0] != bound_module.element_type || header[1] < 1) report_solver_error(bound_group_card);
}

void bound_group(ElementGroup& group) {
    Job& job = group.job;
    Listing& listing = job.listing;
    const int ne = group.element_count();
    const int node_count = group.nodes.node_count;
    const int reaction_flag = group.extras.integer;

    std::array<double, 8> m{};
    job.cards.next().read(std::span<double>(m));
    list_heading(listing, group.number, ne);

    Spring spring;
    ElementWorkArea work = spring.work;
    int element = 0;

    // Lists and assembles one element at `node`. The direction is the one formed at the first
    // card's node, even when NI points towards a node; it is not worked out again along a series.
    const auto produce = [&](int node) {
        ++element;
        const SpringCard& s = spring.card;
        ReportLine line;
        line << field_i(element, 6) << field_i(node, 6);
        for (double v : spring.d) line << field_f(v, 8, 4);
        line << field_i(s.translation, 3) << field_i(s.rotation, 3) << field_e(s.displacement, 12, 4, 'E', true)
             << field_e(s.turn, 12, 4, 'E', true) << field_e(s.stiffness, 12, 4, 'E', true);
        listing.list_line(line, 0, style_black);

        // Starts from a fresh copy, since the work area is handed on to be located and finished
        // and the next element of the series needs the springs as first formed.
        work = spring.work;
        const std::array<int, 1> nodes{node};
        locate_element(work, group.nodes, nodes, 6);
        finish_element(group, work, nodes, 6, 0, reaction_flag);
    };

    bool series_open = false;
    // Counts elements, not cards: an end card can yield several, and an inactive card uses up one
    // and closes an open series.
    while (element < ne) {
        const SpringCard s = read_spring_card(job.cards, node_count);
        if (s.node < 1) {
            ++element;
            group.report_inactive(element);
            series_open = false;
            continue;
        }
        if (series_open) {
            // Only the end card's node counts: the series repeats the first card's springs.
            series_open = false;
            int node = spring.card.node;
            // The first card's node is already produced, so the step comes first. From node 10
            // with KG 5, an end card at 25 gives 15, 20 and 25; an end card at 23 gives the same
            // three, because the test follows the element. NE cuts the series short.
            do {
                // Compares with the nodes left instead of adding first, so a huge increment cannot
                // overflow the node number.
                if (spring.card.increment > node_count - node) report_solver_error(bound_spring_node);
                node += spring.card.increment;
                produce(node);
            } while (node < s.node && element < ne);
            continue;
        }
        spring.card = s;
        form_spring(spring, group.nodes, m);
        produce(s.node);
        series_open = s.increment > 0;
    }
    list_multipliers(listing, m);
}

void run_bound_module(Job& job) { run_element_module(job, bound_module); }

}  // namespace klt
