// Whole INPUT jobs: node generation, carries, orderings and errors, report tables and node records.
#include "input/nodal_data.hpp"
#include "input/input_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace klt {
namespace {

using test::JobRun;
using test::run_deck;

// Records 4 to 10 as they must stand after the header.
struct NodeRecords {
    std::vector<std::int32_t> order_record;     // numbering order, then order values
    std::vector<std::int32_t> freedoms_1_to_3;  // column by column
    std::vector<std::int32_t> freedoms_4_to_6;
    std::vector<double> x, y, z, t;

    // Joins the seven records in file order, each framed by its byte count before and after. The
    // tests compare the result byte for byte, so order, number width and framing must match the
    // control file.
    std::vector<std::byte> bytes() const {
        std::vector<std::byte> out;
        test::append_ints(out, order_record);
        test::append_ints(out, freedoms_1_to_3);
        test::append_ints(out, freedoms_4_to_6);
        for (const auto* c : {&x, &y, &z, &t}) test::append_reals(out, *c);
        return out;
    }
};

// The order record when nothing is renumbered: the node list, then the order value of each node.
// For n = 3 this is 1 2 3 1 2 3.
std::vector<std::int32_t> identity_order(int n) {
    std::vector<std::int32_t> v;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// The title is fixed; the body starts with the control card and goes on with the node cards.
std::string deck(const std::string& body) { return "INPUT\nProva\n" + body + "END\n"; }

// Stored signs differ from card codes. On a card 12 ties to node 12 and -12 couples to it; in the
// stored table the tie is -12 and the coupling -1000000012, the offset keeping the two apart.
constexpr std::int32_t c(std::int32_t node) { return -(node + 1'000'000'000); }  // coupled
constexpr std::int32_t s(std::int32_t node) { return -node; }                    // tied

// From node 1 to node 10 with KN 4 there are 9 / 4 = 2 whole intervals, hence one new node at X
// 4.5, Y 1.5 and T 10. Node 9 is not generated although 5 + 4 is still below 10. The group count
// of 0 gives three freedoms per node.
TEST(InputJob, GenerationForwardWithThreeFreedoms) {
    // Nodes 1 and 10, KN 4: only node 5 is generated, halfway, with node 1's codes.
    const JobRun run = run_deck(deck("10 0 0 0 0 0 0 0\n"
                                     "1 1 1 1 0 0 0 0 0 0 0 0\n"
                                     "10 0 1 0 7 7 7 9 3 0 20 4\n"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    // The first table echoes the cards as read, with the rotation codes 7 and the KN value.
    EXPECT_EQ(run.table_rows("DATI NODALI ASSEGNATI"),
              (std::vector<std::string>{
                  "     1    1    1    1    0    0    0    0.0000    0.0000    0.0000   0.00    0",
                  "    10    0    1    0    7    7    7    9.0000    3.0000    0.0000  20.00    4"}));
    const auto generated = run.table_rows("DATI NODALI GENERATI");
    ASSERT_EQ(generated.size(), 10u);
    // Node 2 has no card and is not generated: it stays free in X, Y and Z with zero coordinates.
    // Its rotations print as 1 because the model has three freedoms per node.
    EXPECT_EQ(generated[1], "     2    0    0    0    1    1    1    0.0000    0.0000    0.0000   0.00    0");
    EXPECT_EQ(generated[4], "     5    1    1    1    1    1    1    4.5000    1.5000    0.0000  10.00    0");
    // The rotation codes 7 from the card have been replaced by 1.
    EXPECT_EQ(generated[9], "    10    0    1    0    1    1    1    9.0000    3.0000    0.0000  20.00    0");
    const auto equations = run.table_rows("NUMERI DI EQUAZIONE");
    ASSERT_EQ(equations.size(), 10u);
    // The columns are node, six equation entries and order value. The rotation columns print 1
    // here, while the stored records hold 0.
    EXPECT_EQ(equations[1], "      2      1       2       3       1       1       1       2");
    // Nodes 2 to 4 use equations 1 to 9 and nodes 6 to 9 use 10 to 21, which leaves 22 and 23 for
    // the free X and Z of node 10.
    EXPECT_EQ(equations[9], "     10     22       0      23       1       1       1      10");

    // Equations are counted node by node but stored column by column: ten X entries, then ten Y,
    // then ten Z. Node 2 therefore has its 1, 2 and 3 in three separate places.
    NodeRecords want{identity_order(10),
                     {0, 1, 4, 7, 0, 10, 13, 16, 19, 22, 0, 2, 5, 8, 0, 11, 14, 17, 20, 0,
                      0, 3, 6, 9, 0, 12, 15, 18, 21, 23},
                     std::vector<std::int32_t>(30, 0),
                     {0, 0, 0, 0, 4.5, 0, 0, 0, 0, 9},
                     {0, 0, 0, 0, 1.5, 0, 0, 0, 0, 3},
                     std::vector<double>(10, 0.0),
                     {0, 0, 0, 0, 10, 0, 0, 0, 0, 20}};
    EXPECT_EQ(run.node_records(), want.bytes());
    EXPECT_EQ(run.status.node_count, 10);
    EXPECT_EQ(run.status.group_count, 0);
    EXPECT_EQ(run.status.dof_per_node, 3);
    EXPECT_EQ(run.status.equation_count, 23);
    // This word also carries the bits of the harmonic load frequency, which is zero on this card.
    EXPECT_EQ(run.status.block_size, 0);
    // The sixth character shows that the stored title is padded with blanks.
    EXPECT_EQ(run.status.title.substr(0, 6), "Prova ");
}

// Generation runs from the earlier card to the later one even when the numbers fall: (10 - 1) / 3
// = 3 intervals of -3 in X and +1 in T. The codes come from node 10, the earlier card.
TEST(InputJob, GenerationBackwardMovesTiesWithTheNodes) {
    // Nodes 10 and 1 with KN -3 generate 7 and 4; node 10's tie to 11 becomes 8, then 5.
    const JobRun run = run_deck(deck("11 -2 0 0 0 0 0 0\n"
                                     "10 1 0 11 0 0 0 9 0 0 0 0\n"
                                     "1 0 0 0 0 0 0 0 0 0 3 -3\n"
                                     "11 1 1 1 0 0 0 10 0 0 0 0\n"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    const auto generated = run.table_rows("DATI NODALI GENERATI");
    ASSERT_EQ(generated.size(), 11u);
    EXPECT_EQ(generated[3], "     4    1    0    5    1    1    1    3.0000    0.0000    0.0000   2.00    0");
    EXPECT_EQ(generated[6], "     7    1    0    8    1    1    1    6.0000    0.0000    0.0000   1.00    0");
    const auto equations = run.table_rows("NUMERI DI EQUAZIONE");
    // The suffix s marks a tie. X is restrained, so the free Y is the one freedom of node 4 with
    // an equation.
    EXPECT_EQ(equations[3], "      4      0      10       5s      1       1       1       4");
    // The card holds -2: the sign selects three freedoms per node and the magnitude is stored as
    // the group count.
    EXPECT_EQ(run.status.group_count, 2);
    EXPECT_EQ(run.status.dof_per_node, 3);

    // A tied freedom takes no equation number: node 4 uses up 10 alone and node 5 goes on with 11.
    NodeRecords want{identity_order(11),
                     {1, 4, 7, 0, 11, 14, 0, 18, 21, 0, 0,
                      2, 5, 8, 10, 12, 15, 17, 19, 22, 24, 0,
                      3, 6, 9, s(5), 13, 16, s(8), 20, 23, s(11), 0},
                     std::vector<std::int32_t>(33, 0),
                     {0, 0, 0, 3, 0, 0, 6, 0, 0, 9, 10},
                     std::vector<double>(11, 0.0),
                     std::vector<double>(11, 0.0),
                     {3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0}};
    EXPECT_EQ(run.node_records(), want.bytes());
}

TEST(InputJob, TiesCouplingsAndCarriedRestraintsGenerateWithSixFreedoms) {
    // Node 1: X tied to 12, Y coupled to 12, YY carried; node 5 takes the carry, node 3 is
    // generated with the partners advanced to 14.
    const JobRun run = run_deck(deck("16 1 0 0 0 0 0 0\n"
                                     "1 12 -12 0 1 -1 0 0 0 0 0 0\n"
                                     "5 0 0 0 0 0 0 4 0 0 0 2\n"
                                     "16 1 1 1 1 1 1 0.1 0 0 0 0\n"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    const auto generated = run.table_rows("DATI NODALI GENERATI");
    ASSERT_EQ(generated.size(), 16u);
    // Node 3 lies halfway to node 5. The partners move with the step of 2, from 12 to 14, while
    // the restraint codes 1 and -1 are copied unchanged.
    EXPECT_EQ(generated[2], "     3   14  -14    0    1   -1    0    2.0000    0.0000    0.0000   0.00    0");
    // The -1 for YY passes from node 1's card to this one. The 1 for XX does not, so XX is free
    // here.
    EXPECT_EQ(generated[4], "     5    0    0    0    0   -1    0    4.0000    0.0000    0.0000   0.00    0");
    const auto equations = run.table_rows("NUMERI DI EQUAZIONE");
    // The suffix s is a tie and c a coupling, and neither uses a number. Node 1 takes 1 and 2 and
    // node 2 takes 3 to 8, so node 3 goes on with 9 and 10.
    EXPECT_EQ(equations[0], "      1     12s     12c      1       0       0       2       1");
    EXPECT_EQ(equations[2], "      3     14s     14c      9       0       0      10       3");

    // Every node free but these; numbers follow node order, six per node.
    std::vector<std::array<std::int32_t, 6>> table(16);
    // The last equation number given out. It ends at 81: 2 + 6 + 2 + 6 + 5 for nodes 1 to 5 and 60
    // for nodes 6 to 15.
    int next = 0;
    for (int n = 1; n <= 16; ++n) {
        for (int k = 0; k < 6; ++k) {
            std::int32_t value = 0;
            if (n == 1 || n == 3) {
                const std::int32_t partner = n == 1 ? 12 : 14;
                // A 1 marks a free freedom and is replaced by the next number. It cannot be
                // mistaken for a stored entry, as the others in this list are zero or negative.
                const std::int32_t special[6] = {s(partner), c(partner), 1, 0, 0, 1};
                value = special[k] == 1 ? ++next : special[k];
            } else if (n == 5 && k == 4) {
                // The carried restraint of YY must not advance the count.
                value = 0;
            } else if (n != 16) {
                // Node 16 is left out and keeps its zeros, because its card restrains all six
                // freedoms.
                value = ++next;
            }
            table[n - 1][k] = value;
        }
    }
    NodeRecords want{identity_order(16), {}, {}, std::vector<double>(16, 0.0), std::vector<double>(16, 0.0),
                     std::vector<double>(16, 0.0), std::vector<double>(16, 0.0)};
    // The table was numbered node by node but the records hold one freedom after another, so the
    // loop over freedoms has to be the outer one.
    for (int k = 0; k < 6; ++k)
        for (int n = 0; n < 16; ++n) (k < 3 ? want.freedoms_1_to_3 : want.freedoms_4_to_6).push_back(table[n][k]);
    want.x[2] = 2;
    want.x[4] = 4;
    // The detour through float matters: 0.1f widened to double is not the double 0.1, and the byte
    // comparison would fail.
    want.x[15] = static_cast<double>(0.1f);  // card reals are 4-byte
    EXPECT_EQ(run.node_records(), want.bytes());
    EXPECT_EQ(run.status.equation_count, next);
    EXPECT_EQ(run.status.first_x, 0.0);
}

TEST(InputJob, RestraintCarriesFromCardToCardButAOneDoesNot) {
    const JobRun run = run_deck(deck("8 0 0 0 0 0 0 0\n"
                                     "3 -1 1 0 0 0 0 0 0 0 0 0\n"
                                     "5 0 0 0 0 0 0 0 0 0 0 0\n"
                                     "8 0 0 -1 0 0 0 0 0 0 0 0\n"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    const auto generated = run.table_rows("DATI NODALI GENERATI");
    ASSERT_EQ(generated.size(), 8u);
    // The 21 characters hold the node number and the first three codes. The -1 that node 3 has in
    // X reaches this card; its 1 in Y does not.
    EXPECT_EQ(generated[4].substr(0, 21), "     5   -1    0    0");
    // The carry goes on through node 5 to node 8, whose own card adds the -1 in Z.
    EXPECT_EQ(generated[7].substr(0, 21), "     8   -1    0   -1");
    // Node by node: 1 (1 2 3), 2 (4 5 6), 3 (- - 7), 4 (8 9 10), 5 (- 11 12), ... 8 (- 19 -).
    NodeRecords want{identity_order(8),
                     {1, 4, 0, 8, 0, 13, 16, 0, 2, 5, 0, 9, 11, 14, 17, 19, 3, 6, 7, 10, 12, 15, 18, 0},
                     std::vector<std::int32_t>(24, 0),
                     std::vector<double>(8, 0.0), std::vector<double>(8, 0.0), std::vector<double>(8, 0.0),
                     std::vector<double>(8, 0.0)};
    // Node 4 has no card and is numbered 8 9 10, so the carry acts from card to card and not on
    // the nodes between.
    EXPECT_EQ(run.node_records(), want.bytes());
}

TEST(InputJob, OrderOptionMinusOneTakesKnAsOrderValue) {
    const JobRun run = run_deck(deck("6 0 0 -1 0 0 0 0\n"
                                     "1 1 1 1 0 0 0 0 0 0 0 0\n"
                                     "2 0 0 0 0 0 0 1 0 0 0 5\n"
                                     "6 0 0 0 0 0 0 0 0 0 0 0\n"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    // KN is not a step under this option, so the 5 on node 2's card generates nothing and the
    // table is left out.
    EXPECT_TRUE(run.table_rows("DATI NODALI GENERATI").empty());
    EXPECT_EQ(run.table_rows("NUMERI DI EQUAZIONE")[1],
              "      2      7       8       9       1       1       1       5");
    // Nodes 2 and 5 share order value 5 and the lower number goes first, giving the order 1 3 4 2
    // 5 6. Node 1 is restrained, so node 3 gets equations 1 to 3, node 4 gets 4 to 6 and node 2
    // gets 7 to 9.
    NodeRecords want{{1, 3, 4, 2, 5, 6, 1, 5, 3, 4, 5, 6},
                     {0, 7, 1, 4, 10, 13, 0, 8, 2, 5, 11, 14, 0, 9, 3, 6, 12, 15},
                     std::vector<std::int32_t>(18, 0),
                     {0, 1, 0, 0, 0, 0}, std::vector<double>(6, 0.0), std::vector<double>(6, 0.0),
                     std::vector<double>(6, 0.0)};
    EXPECT_EQ(run.node_records(), want.bytes());
}

TEST(InputJob, HarmonicRunIsStoredAsStaticWithItsFrequency) {
    struct Case { int code; const char* echo_code; const char* echo_frequency; int stored_code; float frequency; };
    // Both decks carry the frequency 1.5. Code 2 keeps it and is stored as code 0; code 1 is
    // stored unchanged, with its frequency echoed and stored as zero.
    const Case cases[] = {
        {2, "Codice di Analisi          =      2", "Frequenza Carichi Armonici =    1.50000", 0, 1.5f},
        {1, "Codice di Analisi          =      1", "Frequenza Carichi Armonici =    0.00000", 1, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        const JobRun run = run_deck(deck("2 1 3 0 " + std::to_string(k.code) + " 4 1.5 0\n"
                                         "2 0 0 0 0 0 0 0 0 0 0 0\n"));
        ASSERT_EQ(run.exit_status, 0) << run.report;
        const auto lines = run.lines();
        // The echo shows the analysis code as given on the card, not the stored one.
        EXPECT_NE(std::find(lines.begin(), lines.end(), k.echo_code), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), k.echo_frequency), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Numero di Casi di Carico   =      3"), lines.end());
        EXPECT_EQ(run.status.analysis_code, k.stored_code);
        // The word holds the bits of the 4-byte real, not a converted integer: 1.5f is stored as
        // 1069547520.
        EXPECT_EQ(run.status.block_size, std::bit_cast<std::int32_t>(k.frequency));
        EXPECT_EQ(run.status.subspace_size, 4);
        EXPECT_EQ(run.status.load_case_count, 3);
    }
}

TEST(InputJob, NodeOrderOptionDecidesTheGeneratedTable) {
    // Every option but -1 generates; 0 and options above 1 print the generated nodes, and so does
    // a positive option whose renumbering is rejected (here: no element groups to renumber by).
    struct Case { int option; bool printed; };
    constexpr Case cases[] = {{0, true}, {1, true}, {2, true}, {-2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.option);
        const JobRun run = run_deck(deck("5 0 0 " + std::to_string(k.option) + " 0 0 0 0\n"
                                         "1 1 1 1 0 0 0 0 0 0 0 0\n"
                                         "5 0 0 0 0 0 0 8 0 0 0 2\n"));
        ASSERT_EQ(run.exit_status, 0) << run.report;
        // An empty list stands for a table whose title is not in the report.
        EXPECT_EQ(!run.table_rows("DATI NODALI GENERATI").empty(), k.printed);
        // All four options must give the same records: the choice changes what is printed, not the
        // nodes. KN 2 creates node 3 at X 4 with the restraints of node 1, so node 4 follows node
        // 2 with equations 4 to 6.
        NodeRecords want{identity_order(5),
                         {0, 1, 0, 4, 7, 0, 2, 0, 5, 8, 0, 3, 0, 6, 9},
                         std::vector<std::int32_t>(15, 0),
                         {0, 0, 4, 0, 8}, std::vector<double>(5, 0.0), std::vector<double>(5, 0.0),
                         std::vector<double>(5, 0.0)};
        EXPECT_EQ(run.node_records(), want.bytes());
    }
}

// The code is right-aligned in four places, so 6 gets three blanks in front. The subtraction is
// unsigned and needs a code of at most four digits.
std::string error_line(int code) {
    std::string number = std::to_string(code);
    return "Messaggio di Errore del Solutore - Codice di Errore =" + std::string(4 - number.size(), ' ') + number +
           " - Esecuzione Terminata";
}

TEST(InputJob, CardFaultsStopWithTheirCode) {
    struct Case { const char* what; int code; std::string deck; };
    // Control card for four nodes and one group, which gives six freedoms per node.
    const std::string six = "4 1 0 0 0 0 0 0\n";
    // With 200000000 nodes the record of three freedoms would need 2.4e9 bytes, above the
    // 2147483647 a signed 4-byte count can hold. Step 2 moves a tie from node 9 to 11 in a model
    // of 10, and step -4 moves a coupling from 3 to -1. A link must end at a freedom that is not
    // linked itself. A tied Y also depends on the master's ZZ, so a coupling on that rotation is
    // refused too.
    const Case cases[] = {
        {"no title", 6, "INPUT\n"},
        {"bad control value", 6, "INPUT\nT\n4 x\n"},
        {"input ends before the last node", 6, "INPUT\nT\n" + six + "1 0 0 0 0 0 0 0 0 0 0 0\n"},
        {"bad node value", 6, deck(six + "1 0 0 0 0 0 0 a 0 0 0 0\n")},
        {"node records too long to frame", 8, deck("200000000 1 0 0 0 0 0 0\n")},
        {"no nodes", 7, deck("0 1 0 0 0 0 0 0\n")},
        {"negative load cases", 7, deck("4 1 -1 0 0 0 0 0\n")},
        {"negative analysis code", 7, deck("4 1 0 0 -1 0 0 0\n")},
        {"analysis code 4", 7, deck("4 1 0 0 4 0 0 0\n")},
        {"negative subspace", 7, deck("4 1 0 0 0 -1 0 0\n")},
        {"node 0", 10, deck(six + "0 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"node above count", 10, deck(six + "5 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"node repeated with KN", 10, deck(six + "2 0 0 0 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0 1\n")},
        {"code above node count", 17, deck(six + "1 0 0 0 0 0 -5 0 0 0 0 0\n")},
        {"generated tie leaves the model", 17,
         deck("10 1 0 0 0 0 0 0\n1 9 0 0 0 0 0 0 0 0 0 0\n5 0 0 0 0 0 0 0 0 0 0 2\n10 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"generated coupling falls below 2", 17,
         deck("10 1 0 0 0 0 0 0\n9 0 -3 0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0 -4\n10 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"self tie", 17, deck(six + "3 0 0 3 0 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"self coupling", 17, deck(six + "3 0 0 0 -3 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"tie to a tied freedom", 17, deck(six + "2 3 0 0 0 0 0 0 0 0 0 0\n3 4 0 0 0 0 0 0 0 0 0 0\n"
                                                 "4 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"coupling to a coupled freedom", 17, deck(six + "2 0 0 0 0 -3 0 0 0 0 0 0\n3 0 0 0 0 -4 0 0 0 0 0 0\n"
                                                         "4 0 0 0 0 0 0 0 0 0 0 0\n")},
        {"tied translation, master rotation coupled", 17,
         deck(six + "2 0 3 0 0 0 0 0 0 0 0 0\n3 0 0 0 0 0 -4 0 0 0 0 0\n4 0 0 0 0 0 0 0 0 0 0 0\n")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const JobRun run = run_deck(k.deck);
        EXPECT_EQ(run.exit_status, k.code);
        EXPECT_EQ(run.last_report_line(), error_line(k.code));
        EXPECT_TRUE(run.node_records().empty());  // nothing written after the header
    }
}

TEST(InputJob, ProgramExitsWithTheCardFaultsCode) {
    test::TempDir dir;
    // Node 2 is given twice, the second time with KN, so there is no span to generate over.
    test::write_file_text(dir / "T.DAT", deck("3 1 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0 1\n"));
    const auto run = test::run_keltrano({",T.DAT,T"}, dir.path());
    EXPECT_EQ(run.status, 10);
    // The line breaks on both sides require the message to stand on a line of its own.
    EXPECT_NE(run.report("T.OUT").value_or("").find("\n" + error_line(10) + "\n"), std::string::npos);
}

TEST(InputJob, LinksThatStayResolvableAreAccepted) {
    // A rotation tied in a three-freedom model is ignored; a master whose translation is
    // restrained, or whose rotation is carried as restrained, is a valid master.
    const JobRun run = run_deck(deck("4 1 0 0 0 0 0 0\n"
                                     "2 3 0 0 0 0 0 0 0 0 0 0\n"
                                     "3 1 0 0 -1 0 0 0 0 0 0 0\n"
                                     "4 -3 0 0 0 0 0 0 0 0 0 0\n"));
    // Node 3 is the partner of two links in X, the tie of node 2 and the coupling of node 4. Its
    // own X is restrained and not linked, so both resolve, unlike the chains in the fault table.
    EXPECT_EQ(run.exit_status, 0) << run.report;
}

TEST(InputJob, ExampleFrameNodes) {
    const JobRun run = run_deck(test::read_file_text(std::string(KELTRANO_EXAMPLES) + "/nodes.dat"));
    ASSERT_EQ(run.exit_status, 0) << run.report;
    const auto generated = run.table_rows("DATI NODALI GENERATI");
    ASSERT_EQ(generated.size(), 13u);
    EXPECT_EQ(generated[1], "     2   -1   -1   -1   -1   -1   -1    5.0000    0.0000    0.0000  20.00    0");
    // Node 10 is coupled to node 6 in X and Z and restrained in the rest, except for YY.
    EXPECT_EQ(generated[9], "    10   -6    1   -6    1    0    1    5.0000    0.0000    4.0000  20.00    0");
    const auto equations = run.table_rows("NUMERI DI EQUAZIONE");
    // The couplings show as 6c and use no number, so YY is the one freedom here with an equation.
    EXPECT_EQ(equations[9], "     10      6c      0       6c      0      14       0      10");
    // Node 13 is tied to node 8, and its YY takes number 17, the last one, which agrees with the
    // total below.
    EXPECT_EQ(equations[12], "     13      8s      0       8s      0      17       0      13");
    // Columns 5 to 8: X, Z and YY free; the slab nodes and node 13 keep only YY.
    EXPECT_EQ(run.status.equation_count, 4 * 3 + 4 + 1);
    EXPECT_EQ(run.status.group_count, 2);
    EXPECT_EQ(run.status.first_t, 20.0);
}

}  // namespace
}  // namespace klt
