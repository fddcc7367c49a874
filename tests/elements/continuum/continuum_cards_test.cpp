// The shared card blocks of PLANE, SOLID and SHELL groups: tables, defaults, interpolation and every code.
#include "elements/continuum/continuum_cards.hpp"

#include "elements/continuum/material_table.hpp"
#include "job/card_reader.hpp"
#include "support/report_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace klt {
namespace {

using test::solver_error_code;

constexpr const char* five_multipliers =
    "1 2 3 4 5 6 7 8\n"
    "0 -1\n"
    "0 0 -9.81\n"
    "0 1 0 0 0 0 0 0.5\n"
    "0 0 0 0 0 0 0 0 0 2\n";

ContinuumGroupTables read(const std::string& text, const ContinuumCardSpec& layout, ContinuumGroupSizes sizes,
                          int node_count = 10) {
    CardReader cards(TextInput::from_text(text));
    return read_group_tables(cards, layout, sizes, node_count, nullptr);
}

int code_of(const std::string& text, const ContinuumCardSpec& layout, ContinuumGroupSizes sizes) {
    return solver_error_code([&] { read(text, layout, sizes); });
}

TEST(ContinuumCards, PlaneBlocksWithTheirDefaults) {
    const std::string deck = std::string("1 2 7.5 0.25 30\n"
                                         "0 1200 0 0 0.25\n"
                                         "0 1e-5\n"
                                         "100 600 300 0 0.2 0.1\n"
                                         "50 2e-5 3e-5\n"
                                         "2 2 4 12\n"
                                         "1 1 -3\n") +
                             five_multipliers +
                             "3 2 5 0 0\n"
                             "1 1 2 20 4\n"
                             "4 2 19 40 1\n"   // a last above NEL stops at NEL
                             "2 1 9 7 1\n"     // last below first: nothing
                             "1 0 10 0 0\n"    // pressure 0 clears element 10
                             "0\n"
                             "next";
    CardReader cards(TextInput::from_text(deck));
    const ContinuumGroupTables t =
        read_group_tables(cards, plane_cards, {.elements = 20, .materials = 1, .max_rows = 2, .pressures = 2}, 10, nullptr);
    cards.read_input_card();
    EXPECT_EQ(cards.buffer().substr(1, 4), "next");

    const ContinuumMaterial* m = t.material(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 2);
    EXPECT_DOUBLE_EQ(m->weight, 7.5);
    EXPECT_DOUBLE_EQ(m->beta, 30);
    // T, E(N), E(S), E(T), NU(NS), NU(NT), NU(ST), G(NS), A(N), A(S), A(T)
    const std::vector<double> row1{0, 1200, 1200, 1200, 0.25, 0.25, 0.25, 1200 / 2.5, 1e-5, 1e-5, 1e-5};
    const std::vector<double> row2{100, 600, 300, 600, 0.2, 0.1, 0.2, 50, 2e-5, 3e-5, 2e-5};
    for (int c = 0; c < 11; ++c) {
        EXPECT_DOUBLE_EQ(m->row(0, 11)[c], row1[c]) << c;
        EXPECT_DOUBLE_EQ(m->row(1, 11)[c], row2[c]) << c;
    }

    EXPECT_DOUBLE_EQ(t.multipliers.acceleration[0][7], 8);
    EXPECT_DOUBLE_EQ(t.multipliers.acceleration[1][1], -1);
    EXPECT_DOUBLE_EQ(t.multipliers.acceleration[2][2], -9.81);
    EXPECT_DOUBLE_EQ(t.multipliers.temperature[7], 0.5);
    EXPECT_DOUBLE_EQ(t.multipliers.angular_velocity[7], 0);  // a ninth value is not a set
    EXPECT_EQ(t.multipliers.pressure, (std::array<double, 8>{1, 1, 1, 1, 1, 1, 1, 1}));

    for (int e = 1; e <= 20; ++e) {
        const bool assigned = e == 2 || e == 6 || e == 14 || e == 18;
        EXPECT_EQ(t.load_table.at(e, 0), assigned ? 1 : 0) << e;
        EXPECT_EQ(t.load_table.at(e, 2), e == 5 ? 2 : 0) << e;
        EXPECT_EQ(t.load_table.at(e, 3), e >= 19 ? 2 : 0) << e;
        EXPECT_EQ(t.load_table.any(e), assigned || e == 5 || e >= 19) << e;
    }
    // Hydrostatic 4 below Z 12, uniform -3.
    EXPECT_DOUBLE_EQ(t.set_pressure(5, 2, 10), 8);
    EXPECT_DOUBLE_EQ(t.set_pressure(5, 2, 12), 0);
    EXPECT_DOUBLE_EQ(t.set_pressure(5, 2, 13), 0);
    EXPECT_DOUBLE_EQ(t.set_pressure(2, 0, 99), -3);
    EXPECT_DOUBLE_EQ(t.set_pressure(2, 1, 0), 0);
}

TEST(ContinuumCards, ZeroCountsAndTheLastCardOfARepeatedNumber) {
    // NPRES 0: no pressure or table cards; the second card for material 1 replaces the first and
    // leaves material 2 undefined.
    const std::string deck = std::string("1 0 1 0 0\n0 1000\n0\n1 1 2 0 0\n5 2000\n0\n") + five_multipliers;
    const ContinuumGroupTables t = read(deck, plane_cards, {.elements = 3, .materials = 2, .max_rows = 1});
    ASSERT_NE(t.material(1), nullptr);
    EXPECT_EQ(t.material(2), nullptr);
    EXPECT_DOUBLE_EQ(t.material(1)->weight, 2);
    EXPECT_DOUBLE_EQ(t.material(1)->row(0, 11)[1], 2000);
}

TEST(ContinuumCards, StoredRowsInterpolateByTemperature) {
    struct Case {
        const char* rows;
        int nt;
        double te, e_n;  // 0: the temperature error
    };
    const Case cases[] = {
        {"77 1000\n0\n", 1, -500, 1000},                              // one row at any temperature
        {"0 1000\n0\n100 2000\n0\n", 2, 150, 2500},                   // extrapolated from the interval
        {"0 1000\n0\n100 2000\n0\n50 3000\n0\n", 3, 80, 1800},        // the scan stops at row 2
        {"0 1000\n0\n100 2000\n0\n50 3000\n0\n", 3, 120, 0},          // row 3 does not rise
    };
    for (const Case& c : cases) {
        const std::string deck = "1 " + std::to_string(c.nt) + " 0 0\n" + c.rows + five_multipliers;
        const ContinuumGroupTables t = read(deck, plane_cards, {.elements = 1, .materials = 1, .max_rows = 3});
        const ContinuumMaterial& m = *t.material(1);
        const int code = solver_error_code([&] {
            const MaterialConstants k = interpolate_material(m.table, 10, c.te, plane_cards.temperature_error);
            EXPECT_DOUBLE_EQ(k[0], c.e_n) << c.te;
        });
        EXPECT_EQ(code, c.e_n == 0 ? 37 : 0) << c.te;
    }
}

TEST(ContinuumCards, SolidAxesAndShellRowsAndLabels) {
    const std::string solid = std::string("1 1 0 0 15 -4 7 7\n0 1000 0 0 0.3 0.2\n0 0 0 1e-5\n"
                                          "2 1 0 0 15 3 4 5\n0 1000\n0\n"
                                          "3 1 0 0 15 0 4 5\n0 1000 500 250 0.3 0.2 0.1\n0\n"
                                          "1 2 5 8 0\n") +
                              five_multipliers + "1 1 1 3 1\n0\n";
    const ContinuumGroupTables s =
        read(solid, solid_cards, {.elements = 3, .materials = 3, .max_rows = 1, .pressures = 1});
    EXPECT_EQ(s.material(1)->axes_code, -1);
    EXPECT_EQ(s.material(1)->axis_nodes, (std::array<int, 3>{-1, 0, 0}));
    EXPECT_DOUBLE_EQ(s.material(1)->beta, 15);
    EXPECT_EQ(s.material(2)->axes_code, 3);
    EXPECT_DOUBLE_EQ(s.material(2)->beta, 0);
    EXPECT_DOUBLE_EQ(s.material(3)->beta, 0);
    // G(NT) and G(ST) follow from their pairs; A(S), A(T) from A(N).
    const auto r = s.material(3)->row(0, 13);
    EXPECT_DOUBLE_EQ(r[8], 1000 / (1000 / 250.0 + 2 * 0.2 + 1));
    EXPECT_DOUBLE_EQ(r[9], 500 / (500 / 250.0 + 2 * 0.1 + 1));
    EXPECT_DOUBLE_EQ(s.material(1)->row(0, 13)[11], 1e-5);
    EXPECT_EQ(s.pressures[0].face, 5);
    EXPECT_EQ(s.load_table.at(3, 0), 1);

    // SHELL: one card per row, E(T) the mean of E(N) and E(S); labels kept in order of first use.
    const std::string shell = std::string("1 1 0 0 0\n0 1000 600 0.25 0 1e-5\n"
                                          "40 1 2 0\n7 2 3 10\n40 1 9 0\n") +
                              five_multipliers + "2 40 1 0 0\n3 7 2 0 0\n0\n";
    const ContinuumGroupTables h =
        read(shell, shell_cards, {.elements = 2, .materials = 1, .max_rows = 1, .pressures = 3});
    const auto row = h.material(1)->row(0, 11);
    EXPECT_DOUBLE_EQ(row[3], 800);
    EXPECT_DOUBLE_EQ(row[5], 0.25);
    EXPECT_DOUBLE_EQ(row[10], 1e-5);
    EXPECT_EQ(h.pressures[0].number, 40);
    EXPECT_DOUBLE_EQ(h.pressures[0].value, 9);
    EXPECT_EQ(h.pressures[1].number, 7);
    EXPECT_FALSE(h.pressures[2].defined);
    EXPECT_EQ(h.load_table.at(1, 1), 1);
    EXPECT_EQ(h.load_table.at(2, 2), 2);
}

TEST(ContinuumCards, EveryCardCodeOfTheThreeModules) {
    struct Case {
        const ContinuumCardSpec* layout;
        std::string deck;
        int code;
    };
    const std::string m = five_multipliers;
    const ContinuumGroupSizes two{.elements = 4, .materials = 2, .max_rows = 1, .pressures = 1};
    // Valid blocks of each module, then one bad card at a time.
    const std::string plane_mat = "1 1 0 0 0\n0 1000\n0\n2 1 0 0 0\n0 1000\n0\n";
    const std::string solid_mat = "1 1 0 0 0 0\n0 1000\n0\n2 1 0 0 0 0\n0 1000\n0\n";
    const std::string shell_mat = "1 1 0 0 0\n0 1000\n2 1 0 0 0\n0 1000\n";
    const Case cases[] = {
        {&plane_cards, "3 1 0 0 0\n", 36},                          // material number above NUMMAT
        {&plane_cards, "1 2 0 0 0\n", 36},                          // NT above MAXTEMP
        {&plane_cards, "1 1 -1 0 0\n", 36},                         // negative weight
        {&plane_cards, "1 1 0 -1 0\n", 36},                         // negative density
        {&plane_cards, "1 1 0 0 0\n0 0\n0\n", 37},                  // E(N) 0
        {&plane_cards, "1 1 0 0 0\n0 1000 -1\n0\n", 37},            // E(S) negative
        {&plane_cards, "1 1 0 0 0\n0 1000 0 0 0 0 -0.1\n0\n", 37},  // NU(ST) negative
        {&plane_cards, "1 1 0 0 0\n0 1000\n-1\n", 37},              // G(NS) negative
        {&plane_cards, plane_mat + "2 1 0 0\n", 73},                // pressure number above NPRES
        {&plane_cards, plane_mat + "1 3 0 0\n", 73},                // type 3
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "9 1 1 0 0\n", 74},   // set 9
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "1 2 1 0 0\n", 74},   // pressure above NPRES
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "1 1 5 0 0\n", 74},   // first above NEL
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "1 1 1 -1 0\n", 74},  // negative last
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "1 1 1 0 -1\n", 74},  // negative step
        {&plane_cards, plane_mat + "1 1 0 0\n" + m + "1 1 1 x 0\n", 6},    // unreadable
        {&plane_cards, plane_mat + "1 1 0 0\n" + m, 6},                    // no closing card
        {&solid_cards, "1 1 0 0 0 5 11 1\n", 63},                   // axis node above node_count
        {&solid_cards, "1 1 0 0 0 0\n0 1000 0 0 -0.3\n0\n2 1 0 0 0 0\n0 -5\n0\n", 67},  // NU free, E(N) < 0
        {&solid_cards, "1 1 0 0 0 0\n0 1000\n0 -1\n", 67},          // G(NT) negative
        {&solid_cards, solid_mat + "1 1 7 0 0\n", 64},              // face 7
        {&solid_cards, solid_mat + "1 1 1 0 0\n" + m + "0 0\n", 0}, // ends at once
        {&solid_cards, solid_mat + "1 1 1 0 0\n" + m + "1 1 0 0 0\n", 75},
        {&shell_cards, "1 1 0 0 0\n0 1000 0 -0.1\n", 57},
        {&shell_cards, shell_mat + "0 1 0 0\n", 76},                // label below 1
        {&shell_cards, shell_mat + "5 1 0 0\n" + m + "1 6 1 0 0\n", 77},  // label never defined
        {&shell_cards, shell_mat + "5 1 0 0\n" + m + "1 5 1 0 0\n0\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.deck, *c.layout, two), c.code) << c.deck;

    // A pressure number within NPRES that no card defined cannot be applied.
    const std::string undefined = plane_mat + "1 1 0 0\n1 1 0 0\n" + m + "1 2 1 0 0\n";
    EXPECT_EQ(code_of(undefined, plane_cards, {.elements = 4, .materials = 2, .max_rows = 1, .pressures = 2}), 74);
    EXPECT_EQ(code_of("", plane_cards, {.elements = 1 << 30, .materials = 1, .max_rows = 1}), 35);
}

TEST(ContinuumCards, ElementTemperatureOverDistinctNodes) {
    const std::vector<double> t{10, 20, 30, 40, 50};
    EXPECT_DOUBLE_EQ(element_temperature(std::array{1, 2, 3, 4}, t), 25);
    EXPECT_DOUBLE_EQ(element_temperature(std::array{1, 2, 5}, t), 80.0 / 3);
    EXPECT_DOUBLE_EQ(element_temperature(std::array{4, 5, 2}, std::vector<double>{7}), 7);
}

}  // namespace
}  // namespace klt

namespace klt {
namespace {

struct ReadElements {
    std::vector<std::string> lines;  // "number: nodes / material tref thickness", "number: inactive"
    std::string next_line;
    int code = 0;
};

// Material cards of the given numbers, no pressures, then the element cards and a line after them.
ReadElements read_elements(const ContinuumCardSpec& layout, int nel, const std::string& cards_text,
                           std::vector<int> material_numbers = {1, 2}) {
    std::string deck;
    const char* rows = &layout == &solid_cards ? " 1 0 0 0 0\n0 1000\n0\n"
                       : &layout == &shell_cards ? " 1 0 0 0\n0 1000\n"
                                               : " 1 0 0 0\n0 1000\n0\n";
    for (int m : material_numbers) deck += std::to_string(m) + rows;
    const int materials = static_cast<int>(material_numbers.size());
    deck += five_multipliers + cards_text + "after\n";
    CardReader cards(TextInput::from_text(deck));
    ReadElements out;
    out.code = solver_error_code([&] {
        const ContinuumGroupTables t =
            read_group_tables(cards, layout, {.elements = nel, .materials = materials, .max_rows = 1}, 30, nullptr);
        read_continuum_elements(
            cards, layout, t, 30, nullptr,
            [&](const ContinuumElement& e) {
                std::string line = std::to_string(e.number) + ":";
                for (int n : e.nodes) line += " " + std::to_string(n);
                line += " / " + std::to_string(e.values.material) + " " + std::to_string(int(e.values.reference_temperature));
                out.lines.push_back(line);
            },
            [&](int number) { out.lines.push_back(std::to_string(number) + ": inactive"); });
        cards.read_input_card();
        out.next_line = std::string(cards.buffer().substr(1, 5));
    });
    return out;
}

TEST(ContinuumElements, GenerationTakesTheModulesValuesAndIncrement) {
    // Cards 1 and 4 with KG 2: PLANE generates from card 4's values and increment.
    const ReadElements plane = read_elements(plane_cards, 4, "1 1 2 3 4 1 10 0 5 1\n4 7 8 9 10 2 40 0 2 1\n");
    EXPECT_EQ(plane.code, 0);
    EXPECT_EQ(plane.lines, (std::vector<std::string>{"1: 1 2 3 4 / 1 10", "2: 3 4 5 6 / 2 40", "3: 5 6 7 8 / 2 40",
                                                      "4: 7 8 9 10 / 2 40"}));
    EXPECT_EQ(plane.next_line, "after");
    // SOLID: card 1's values and increment; O = P = 0 is a wedge.
    const ReadElements solid =
        read_elements(solid_cards, 3, "1 1 2 3 4 5 6 0 0 1 10 2\n3 9 10 11 12 13 14 15 16 2 40 1\n");
    EXPECT_EQ(solid.code, 0);
    EXPECT_EQ(solid.lines, (std::vector<std::string>{"1: 1 2 3 3 4 5 6 6 / 1 10", "2: 3 4 5 5 6 7 8 8 / 1 10",
                                                      "3: 9 10 11 12 13 14 15 16 / 2 40"}));
}

TEST(ContinuumElements, InactiveCardsAndTheEndOfTheGroup) {
    // Element 4, then an inactive card 7: elements 5, 6, 7 inactive, and with NEL 7 the group ends there.
    const ReadElements r = read_elements(plane_cards, 7, "4 1 2 3 4 0 0 0 1 1\n7 0\n");
    EXPECT_EQ(r.code, 38);  // element 4 first: nothing to generate 1..3 from
    const ReadElements ok = read_elements(plane_cards, 7, "3 0\n4 1 2 3 4 0 0 0 1 1\n7 0\n");
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.lines, (std::vector<std::string>{"1: inactive", "2: inactive", "3: inactive", "4: 1 2 3 4 / 1 0",
                                                   "5: inactive", "6: inactive", "7: inactive"}));
    EXPECT_EQ(ok.next_line, "after");
}

TEST(ContinuumElements, ElementCardCodes) {
    struct Case {
        const ContinuumCardSpec* layout;
        const char* cards;
        int code;
        std::vector<int> materials = {1, 2};
    };
    const Case cases[] = {
        {&plane_cards, "0 1 2 3 4\n", 38},                          // N below 1
        {&plane_cards, "3 1 2 3 4\n", 38},                          // N above NEL
        {&plane_cards, "1 1 2 3 4 3\n", 38},                        // MAT above NUMMAT
        {&plane_cards, "1 1 2 3 4 2\n", 38, {1, 1}},                // MAT 2 given by no card
        {&plane_cards, "1 1 2 3 31\n", 38},                         // node above node_count
        {&plane_cards, "1 1 2 3 4 0 0 0 1\n1 5 6 7 8\n", 38},       // N not above the last element
        {&plane_cards, "1 1 2 3 4 0 0 0 1\n2 26 27 28 29 0 0 0 9\n", 0},
        {&plane_cards, "1 21 22 23 24\n2 29 30 31 32 0 0 0 0\n", 38},  // a node past the last
        {&solid_cards, "1 1 2 3 4 5 6 7 0\n", 62},                  // P alone 0: node 0
        {&shell_cards, "1 1 2 3 -4\n", 58},
        {&plane_cards, "1 1 2 3 x\n", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(read_elements(*c.layout, 2, c.cards, c.materials).code, c.code) << c.cards;
}

}  // namespace
}  // namespace klt
