// The guide's results-file reader on both forms of an example's results file, against its report.
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::run_keltrano;
using test::run_program;
using test::TempDir;

// Both the example decks and docs/read_results.py are found under this compile-time path, because
// the jobs themselves run in temporary folders.
const fs::path source_root{KELTRANO_SOURCE};

// Values by the reader's labels: "displacement case 1 node 2", "element mode 1 element 2", ...
using Values = std::map<std::string, std::vector<double>>;

// Takes its argument by value because it rewrites it: strtod does not know the D exponent, so
// "1.234D+02" would stop at the D and give 1.234 instead of 123.4.
double report_number(std::string text) {
    for (char& c : text)
        if (c == 'D') c = 'E';
    return std::strtod(text.c_str(), nullptr);
}

// Fixed fields of `width` from column `from` to the end of the line; a blank field is 0.
std::vector<double> fields(const std::string& line, std::size_t from, std::size_t width) {
    std::vector<double> out;
    // With from 5 and width 12 the fields start at columns 5, 17, 29 and so on. substr clips the
    // last one at the line's end, and a line no longer than `from` gives an empty vector.
    for (std::size_t at = from; at < line.size(); at += width) {
        const std::string field = line.substr(at, width);
        out.push_back(field.find_first_not_of(' ') == std::string::npos ? 0.0 : report_number(field));
    }
    return out;
}

// Looks for the first occurrence of `word`, which has to be in the line; the callers have just
// matched a heading that contains it. stoi skips the blanks before the number, stops after its
// digits, and throws if there is none.
int number_after(const std::string& line, const std::string& word) {
    return std::stoi(line.substr(line.find(word) + word.size()));
}

// The tables of a report under the reader's labels; the page headings between them are skipped.
Values report_tables(const std::string& report) {
    enum class Kind { none, nodes, eigenvalues, elements, reactions };
    enum class Group { truss, beam, plane, solid, shell, other };
    static const std::regex row(R"(^ {0,4}\d+ )");
    // Tells solid and shell lines that carry values from their column headings, which have no D
    // exponent.
    static const std::regex number(R"(\dD[+-]\d\d)");
    static const std::regex station_row(R"(^\d\.\d{3} )");
    static const std::regex element_line(R"(^\.+  Elemento +(\d+) )");
    Values out;
    // Until the first known heading, numbered rows are ignored.
    Kind kind = Kind::none;
    Group group = Group::other;
    std::string prefix;
    std::string pending;  // a first row, waiting for the row that completes its element or point
    std::string element;  // the element whose rows follow (plane, solid, shell and beam stations)
    int point = 0;        // plane: points of the element so far; shell: lines of the point so far
    int table = 0, station = 0;  // beam stations: forces, displacements, pressures
    std::vector<double> values;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const auto starts = [&](const char* text) { return line.starts_with(text); };
        std::smatch m;
        if (starts("SPOSTAMENTI E ROTAZIONI NODALI - CARICO")) {
            kind = Kind::nodes, prefix = "displacement case " + std::to_string(number_after(line, "CARICO"));
        } else if (starts("SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - MODO")) {
            kind = Kind::nodes, prefix = "modal_displacement mode " + std::to_string(number_after(line, "MODO"));
        } else if (starts("SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN.")) {
            kind = Kind::nodes, prefix = "combined_displacement";
        } else if (starts("TABELLA DEGLI AUTOVETTORI NORMALIZZATI - MODO")) {
            kind = Kind::nodes, prefix = "mode_shape mode " + std::to_string(number_after(line, "MODO"));
        } else if (starts("TABELLA DEGLI AUTOVALORI")) {
            // No prefix is set here, because the eigenvalue label is built whole where its row is
            // read.
            kind = Kind::eigenvalues;
        } else if (starts("OUTPUT SFORZI - CONDIZIONE DI CARICO N.")) {
            kind = Kind::elements, prefix = "element case " + std::to_string(number_after(line, "N."));
        } else if (starts("OUTPUT SFORZI - MODO N.")) {
            kind = Kind::elements, prefix = "element mode " + std::to_string(number_after(line, "N."));
        } else if (starts("OUTPUT SFORZI - COMBIN.")) {
            kind = Kind::elements, prefix = "combined_element";
        } else if (starts("REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.")) {
            kind = Kind::reactions, prefix = "reaction case " + std::to_string(number_after(line, "N."));
        } else if (starts("REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - MODO N.")) {
            kind = Kind::reactions, prefix = "reaction mode " + std::to_string(number_after(line, "N."));
        } else if (starts("REAZIONI VINCOLARI - SPETTRO DI RISPOSTA - COMBIN.")) {
            kind = Kind::reactions, prefix = "combined_reaction";
        } else if (starts("ELEMENTI ")) {
            // Axisymmetric and membrane elements share the plane row layout. Rows of a group that
            // ends up as `other` are passed over.
            group = starts("ELEMENTI TRUSS")  ? Group::truss
                    : starts("ELEMENTI BEAM") ? Group::beam
                    : starts("ELEMENTI PLANE") || starts("ELEMENTI ASSIALSIMMETRICI") || starts("ELEMENTI MEMBRANALI")
                        ? Group::plane
                    : starts("ELEMENTI SOLIDI") ? Group::solid
                    : starts("ELEMENTI SHELL")  ? Group::shell
                                                : Group::other;
            // A half-collected row or an element name from the previous group must not be joined
            // to the rows of this one.
            pending.clear(), element.clear();
        } else if (kind == Kind::elements && std::regex_search(line, m, element_line)) {
            // Table starts at -1 so that the first x/L heading moves it to 0, the forces. This
            // line begins with dots, so it would end the table if it reached the branch for
            // unfamiliar text.
            element = prefix + " element " + m[1].str(), point = 0, table = -1, station = 0;
        } else if (kind == Kind::elements && group == Group::beam && !element.empty() && line.find("x/L") == 2) {
            // Stations count from 0 again in each table, so the rows for one position in all three
            // tables get the same label and their values are appended to one entry.
            ++table, station = 0;
        } else if (kind == Kind::elements && group == Group::beam && std::regex_search(line, station_row)) {
            // A BEAMX element with stations: forces, then displacements, then the two pressures.
            const std::string label = element + " station " + std::to_string(station++);
            auto v = fields(line, 5, 12);
            if (table == 2) v.resize(2);
            auto& all = out[label];
            all.insert(all.end(), v.begin(), v.end());
            // The element's own entry becomes its two ends, the first and last force rows.
            // `station` is already incremented, so 1 means the first row. With rows A, B, C the
            // entry goes A A, then A B, then A C: the resize keeps the first six values and the
            // current row replaces the rest.
            if (table == 0) {
                auto& ends = out[element];
                if (station == 1) ends.assign(v.begin(), v.end());
                ends.resize(6);
                ends.insert(ends.end(), v.begin(), v.end());
                const std::string id = element.substr(element.rfind(' ') + 1);
                auto& fractions = out["station_fractions element " + id];
                // The label has no load case or mode in it, so the list starts afresh at the first
                // station; otherwise a second case would append the same fractions again.
                if (station == 1) fractions.clear();
                fractions.push_back(report_number(line.substr(0, 5)));
            }
        } else if (kind == Kind::elements && (group == Group::solid || group == Group::shell) &&
                   std::regex_search(line, number)) {
            if (group == Group::solid) {
                // "    10 " centre (element 1, position 0), "     5 " face 5; then the second line.
                if (pending.empty()) {
                    pending = line;
                    // The number is only the first five columns: "    10 " gives element 1, as the
                    // 0 is in the sixth. A blank number leaves `element` as the preceding centre
                    // line set it.
                    if (line.substr(0, 5).find_first_not_of(' ') != std::string::npos)
                        element = prefix + " element " + std::to_string(std::stoi(line.substr(0, 5)));
                    continue;
                }
                // The two lines of a pair have different margins, so their values begin at column
                // 7 and column 5.
                auto v = fields(pending, 7, 13);
                for (double x : fields(line, 5, 13)) v.push_back(x);
                out[element + (pending.substr(0, 5) == "     " ? " face" : " centre")] = v;
                pending.clear();
            } else {
                // A shell point is spread over three lines, and `point` counts them from 0. Values
                // build up across the three and are stored at the third.
                if (point == 0) values.clear();
                for (double x : fields(line, 6, 12)) values.push_back(x);
                if (point == 1) {
                    const std::string name = line.substr(0, 6);
                    pending = name == "Centro" ? " centre" : " corner " + std::to_string(name[5] - 'I' + 1);
                }
                if (++point == 3) out[element + pending] = values, point = 0, pending.clear();
            }
        } else if (!line.empty() && line[0] != ' ' && line[0] != '\f' && !starts("Keltrano") && !starts("Tit.:") && !starts("(FREQ.") &&
                   !starts("Modo") && !starts("AzioniInt") && !starts("Sforzi")) {
            // Text at the left margin that is not a known page or column heading closes the table,
            // so numbered rows further on are not taken for its own.
            kind = Kind::none;
        } else if (kind != Kind::none && std::regex_search(line, row)) {
            // Going through an integer drops the padding, so "    7" gives the label's "7".
            const std::string id = std::to_string(std::stoi(line.substr(0, 5)));
            switch (kind) {
            case Kind::nodes: out[prefix + " node " + id] = fields(line, 5, 12); break;
            case Kind::reactions: out[prefix + " node " + id] = fields(line, 5, 12); break;
            case Kind::eigenvalues:
                out["eigenvalue mode " + std::to_string(std::stoi(line.substr(0, 4)))] = {report_number(line.substr(4, 15))};
                break;
            case Kind::elements:
                if (group == Group::truss) {
                    out[prefix + " element " + id] = fields(line, 9, 12);
                } else if (group == Group::plane) {
                    // The results file has room for the first two selected points of an element.
                    if (pending.empty()) {
                        pending = line;
                        continue;
                    }
                    const std::string label = prefix + " element " + std::to_string(std::stoi(pending.substr(0, 5)));
                    // Points are counted by consecutive row pairs with the same label. Three pairs
                    // for one element give 1, 2, 3, and the third is not stored; another element
                    // or case starts at 1 again.
                    point = label == element ? point + 1 : 1;
                    element = label;
                    auto v = fields(pending, 9, 13);
                    for (double x : fields(line, 5, 13)) v.push_back(x);
                    if (point <= 2) out[label + " point " + std::to_string(point)] = v;
                    pending.clear();
                } else if (group == Group::beam && pending.empty()) {
                    pending = line;
                } else if (group == Group::beam) {
                    // A beam without stations has one row for each end, joined into one entry. The
                    // element number comes from the first row; the second row's number is not
                    // used.
                    auto v = fields(pending, 5, 12);
                    for (double x : fields(line, 5, 12)) v.push_back(x);
                    out[prefix + " element " + std::to_string(std::stoi(pending.substr(0, 5)))] = v;
                    pending.clear();
                }
                break;
            case Kind::none: break;
            }
        }
    }
    return out;
}

// Splits each line at its first ": " into label and numbers, and skips lines without one. A word
// among the values reads as 0, so "form: text" becomes an entry that the comparisons never look
// up.
Values reader_values(const std::string& text) {
    Values out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::istringstream values(line.substr(colon + 2));
        std::vector<double> v;
        for (std::string item; values >> item;) v.push_back(std::strtod(item.c_str(), nullptr));
        out[line.substr(0, colon)] = v;
    }
    return out;
}

// The printed value has 4 or 5 digits, the file's 4-byte real about 7; a fixed field (the plane
// elements' angle) has 4 decimals.
bool close(double printed, double read, bool fixed = false) {
    // Rounding to four digits can shift a value by 5e-4 of itself, as when 1.0005 is printed as
    // 1.000, so 6e-4 leaves a little room. The fixed term is half of the fourth decimal, needed
    // when the angle is near zero.
    return std::abs(printed - read) <= 6e-4 * std::abs(printed) + (fixed ? 5e-5 : 1e-300);
}

struct ReaderCase {
    // Also names the job: its stem gives the .OUT and .RST files.
    const char* example;
    const char* must_hold;  // one label the report has to give, so that an empty parse cannot pass
    bool mode_3 = true;     // the deck reads alike in interface mode 3 (BEAMX station cards do not)
    const char* deck = nullptr;  // the job file's text, when it is not one of examples/
};

// The spring chain with a light mass on a soft spring at its end: mode 1 (that mass alone) falls
// under the effective-mass threshold 0.5, so the file lists mode 2's eigenvalue first.
constexpr const char* first_mode_left_out = R"(INPUT
Catena di molle: primo modo non significativo
3 -1 0 0 3 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 1 1 1 1 1 1 0 0 0 0
3 0 1 1 1 1 1 1001 0 0 0 0
TRUSS
1 2 1
1 100 0 1 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 1 0 0
2 2 3 1 0 0
SOLVE
2 0 10 0 0 0 0 0
3 0 0.1 0 0 0 0 0
0 0 0 0 0 0 0 0
EIGEN
2 1 0 0 0 0
2 -1 1 0 0 9.81 0 0.5 0 0.05 0 0
STRES
0
END
)";

// The labels reach different paths of the parser: "point 2" needs the point counter, "face" a
// solid row with a blank number, "corner 4" a shell name ending in L, and "station 4" a fifth
// station, as they count from 0.
constexpr ReaderCase reader_cases[] = {
    {"frame_two_cases.dat", "element case 2 element 2"},
    {"spring_chain_spectrum.dat", "eigenvalue mode 2"},
    {"plane_cantilever.dat", "element case 1 element 4 point 2"},
    {"solid_cantilever.dat", "element case 1 element 4 face"},
    {"shell_plate.dat", "element case 1 element 64 corner 4"},
    {"beamx_winkler_span.dat", "element case 1 element 1 station 4", false},
    {"chain_first_mode_left_out.dat", "eigenvalue mode 2", true, first_mode_left_out},
};

void place_deck(const ReaderCase& c, const fs::path& folder) {
    if (c.deck) {
        // The temporary stream closes at the end of this statement, so the deck is complete on
        // disk before the job starts.
        std::ofstream(folder / c.example) << c.deck;
    } else {
        fs::copy_file(source_root / "examples" / c.example, folder / c.example);
    }
}

TEST(ResultsReader, ReadsBothFormsAsTheReportPrintsThem) {
    for (const ReaderCase& c : reader_cases) {
        const std::string job = fs::path(c.example).stem().string();
        TempDir report_folder;
        place_deck(c, report_folder.path());
        const auto report_run = run_keltrano({std::string(",") + c.example + ",x"}, report_folder.path());
        // A failed ASSERT leaves the whole test, so later examples are not run; a failed EXPECT
        // lets the comparison go on.
        ASSERT_EQ(report_run.status, 0) << c.example;
        // A missing report becomes empty text and so an empty map, which the next check rejects.
        const Values printed = report_tables(report_run.report(job + ".OUT").value_or(""));
        ASSERT_TRUE(printed.contains(c.must_hold)) << c.example << ": the report's tables were not found";
        EXPECT_GT(printed.size(), 8u) << c.example;

        // Text, binary, and binary in interface mode 3, whose element blocks leave out their
        // two leading records.
        for (const std::string form : {"/H", "/N", "/N/Z"}) {
            SCOPED_TRACE(std::string(c.example) + " " + form);
            const bool short_blocks = form.ends_with("/Z");
            if (short_blocks && !c.mode_3) continue;
            TempDir folder;
            place_deck(c, folder.path());
            ASSERT_EQ(run_keltrano({std::string(",") + c.example + ",x", form}, folder.path()).status, 0);
            std::vector<std::string> command{"python3", (source_root / "docs" / "read_results.py").string()};
            // The reader is told of the short blocks by this option.
            if (short_blocks) command.push_back("--short-blocks");
            command.push_back((folder / (job + ".RST")).string());
            const auto reader = run_program(command, folder.path());
            ASSERT_EQ(reader.status, 0) << reader.err;
            EXPECT_NE(reader.out.find(std::string("form: ") + (form[1] == 'H' ? "text" : "binary")),
                      std::string::npos);
            const Values read = reader_values(reader.out);
            for (const auto& [label, values] : printed) {
                if (label.starts_with("station_fractions")) {
                    // Positions in length units from end I; the report prints them as x/L. The
                    // short blocks of interface mode 3 leave them out.
                    if (short_blocks) continue;
                    // The label's tail, such as " element 1", is joined to the reader's own name
                    // for the list.
                    const auto it = read.find("station_positions" + label.substr(label.rfind(" element")));
                    ASSERT_NE(it, read.end()) << "the reader gives no positions for " << label;
                    ASSERT_EQ(it->second.size(), values.size()) << label;
                    // Dividing by the last position, that of end J, turns lengths into fractions:
                    // 1 in a span of 4 is compared with 0.250. The tolerance is half of the third
                    // decimal.
                    for (std::size_t k = 0; k < values.size(); ++k)
                        EXPECT_NEAR(it->second[k] / it->second.back(), values[k], 5e-4) << label << " station " << k;
                    continue;
                }
                const auto it = read.find(label);
                ASSERT_NE(it, read.end()) << "the reader gives no " << label;
                // The file may hold more values under a label than the report prints; only the
                // leading ones are compared.
                ASSERT_GE(it->second.size(), values.size()) << label;
                for (std::size_t k = 0; k < values.size(); ++k)
                    EXPECT_TRUE(close(values[k], it->second[k], k == 4 && label.find(" point ") != std::string::npos))
                        << label << " value " << k + 1 << ": report " << values[k] << ", file " << it->second[k];
            }
            // Nothing the file holds of these kinds is missing from the report either.
            for (const auto& [label, values] : read) {
                // The anchor and the closing blank keep out the reader's other labels, such as
                // station_positions, which the report's tables do not give under that name.
                static const std::regex tabled(
                    R"(^(displacement|modal_displacement|combined_displacement|mode_shape|eigenvalue|element|combined_element|reaction|combined_reaction) )");
                if (std::regex_search(label, tabled)) {
                    EXPECT_TRUE(printed.contains(label)) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace klt
