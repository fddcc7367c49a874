// The command line: fields, switches and their run options; the error report line.
#include "job/start_up.hpp"

#include "job/error_report.hpp"
#include "job/solver_error.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

// Each case gives the whole expected result, so a switch that touches an option it should not also
// fails. An option no switch has set stays -1.
TEST(CommandLine, FieldsAndSwitches) {
    struct Case {
        std::vector<std::string> arguments;
        std::string keyword, input, output;
        RunOptions options;
        int mode;
    };
    // The first argument is split at commas into keyword, input and output; the keyword is
    // upper-cased, the paths keep their case and a fourth field is dropped. One slash or dash can
    // lead several letters, as in "-tp". In "a/t" the slash belongs to the path, so no /T is read
    // from it.
    const Case cases[] = {
        {{"stres,Jobs/Test.dat,X", "/T/P"}, "STRES", "Jobs/Test.dat", "X", {-1, -1, -1, 1, -1, 1, -1, -1}, 0},
        {{",a.dat,", "-tp"}, "", "a.dat", "", {-1, -1, -1, 1, -1, 1, -1, -1}, 0},
        {{",a.dat", "-T -P"}, "", "a.dat", "", {-1, -1, -1, 1, -1, 1, -1, -1}, 0},
        {{"a.dat"}, "A.DAT", "", "", {-1, -1, -1, -1, -1, -1, -1, -1}, 0},  // one field: the keyword
        {{",a,b,c"}, "", "a", "b", {-1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {{",a", "/E/A", "/C", "/H/N", "/R", "/S", "/X", "/L"}, "", "a", "", {1, 0, 1, -1, 0, 0, 0, 0}, 0},
        {{",a", "/Z/V"}, "", "a", "", {-1, -1, -1, -1, -1, -1, -1, -1}, 3},
        {{",a", "/Y", "/Q", "-K"}, "", "a", "", {-1, -1, -1, -1, -1, -1, -1, -1}, 2},
        {{",a/t", "/D/F/W/G/O"}, "", "a/t", "", {-1, 1, -1, 0, 1, -1, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.keyword, c.keyword) << c.arguments[0];
        EXPECT_EQ(line.input_path, c.input) << c.arguments[0];
        EXPECT_EQ(line.output_name, c.output) << c.arguments[0];
        EXPECT_EQ(line.run_options, c.options) << c.arguments[0];
        EXPECT_EQ(line.interface_mode, c.mode) << c.arguments[0];
    }
}

TEST(CommandLine, OverlongArgumentOrFieldIsErrorOne) {
    // The first case has a field of 225 characters, one more than the 224 accepted below. In the
    // second no field exceeds 224, so the total length must be what fails. The third reaches 258
    // through blanks, with an "x" last so that they are not trailing.
    const std::vector<std::vector<std::string>> cases{
        {"," + std::string(225, 'a')},
        {std::string(224, 'a') + "," + std::string(31, 'b') + ","},  // 257 characters in all
        {",a", "/T" + std::string(255, ' ') + "x"},
    };
    for (const auto& arguments : cases) {
        try {
            parse_command_line(arguments);
            // Reached only when nothing was thrown; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << arguments.back().size();
        } catch (const SolverError& e) {
            EXPECT_EQ(e.code(), 1);
        }
    }
    EXPECT_NO_THROW(parse_command_line(std::vector<std::string>{"," + std::string(224, 'a')}));
}

// Blank arguments count as none, but a blank first argument does not hide a switch after it.
TEST(CommandLine, BlankArgumentsMeanAnInteractiveStart) {
    EXPECT_TRUE(interactive_start(std::vector<std::string>{}));
    EXPECT_TRUE(interactive_start(std::vector<std::string>{"  ", ""}));
    EXPECT_FALSE(interactive_start(std::vector<std::string>{"", "/T"}));
}

// The sign is dropped: -78 prints as 78 after two blanks, and 6 takes three.
TEST(SolverErrorLine, NumberRightAlignedInFourColumns) {
    EXPECT_EQ(solver_error_number_line(6), "Codice di Errore =   6");
    EXPECT_EQ(solver_error_number_line(-78), "Codice di Errore =  78");
    const std::string line = solver_error_report_line(6);
    EXPECT_EQ(line, "Messaggio di Errore del Solutore - Codice di Errore =   6 - Esecuzione Terminata");
    EXPECT_EQ(line.size(), 80u);
}

}  // namespace
}  // namespace klt
