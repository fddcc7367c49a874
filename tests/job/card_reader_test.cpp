// The card buffer, its 125-column cut, and error 6 from the card reader.
#include "job/card_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace klt {
namespace {

// Returns 0 when the action throws nothing, so an expected 6 also proves that the error was
// raised. An exception of another type passes through and fails the test.
int error_code_of(auto&& action) {
    try {
        action();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

CardReader reader_of(std::string text) { return CardReader(TextInput::from_text(text)); }

// The buffer is one blank, columns 1 to 125 and a closing slash, 127 characters for any line
// length.
TEST(CardReader, BufferHoldsBlankThe125ColumnsAndSlash) {
    const std::string exact = std::string(120, ' ') + "1 2 3";  // ends in column 125
    const std::string longer = "7" + std::string(124, ' ') + "      ";  // only blanks past 125
    auto cards = reader_of("\n" + exact + "\n" + longer + "\nshort\n");

    cards.read_input_card();
    EXPECT_EQ(cards.buffer(), " " + std::string(125, ' ') + "/");
    std::int32_t a = -1;
    cards.card().read(a);
    EXPECT_EQ(a, -1);  // a blank card leaves every value

    std::int32_t b = -1, c = -1;
    cards.read_input_card();
    EXPECT_EQ(cards.buffer().size(), CardReader::card_width);
    cards.card().read(a, b, c);
    // Were the 3 in column 125 lost, c would stay -1 and the sum would be 2.
    EXPECT_EQ(a + b + c, 6);

    cards.read_input_card();
    // The line keeps all 131 characters; just the buffer is cut.
    EXPECT_EQ(cards.line().size(), 131u);
    EXPECT_EQ(cards.buffer(), " 7" + std::string(124, ' ') + "/");

    cards.next();
    EXPECT_EQ(cards.line_columns(1, 5), "short");
    // Columns count from 1 with both ends included, and those past the end of the line read as
    // blanks.
    EXPECT_EQ(cards.line_columns(4, 8), "rt   ");
    EXPECT_EQ(cards.line_columns(125, 125), " ");
}

TEST(CardReader, TextPast125IsError6UnlessASlashEndsTheCardFirst) {
    const std::string cut = std::string(124, '1') + " 2";   // "2" in column 126 would be lost
    // The slash is in column 3 and the comment starts in column 126, so nothing readable is cut
    // off.
    const std::string ended = "5 /" + std::string(122, ' ') + "comment";
    auto cards = reader_of(cut + "\n" + ended + "\n");
    EXPECT_EQ(error_code_of([&] { cards.read_input_card(); }), 6);
    std::int32_t a = 0;
    // The rejected card has been consumed, so reading goes on with the line after it.
    cards.next().read(a);
    EXPECT_EQ(a, 5);
}

TEST(CardReader, EndOfInputAndBadValuesAreError6) {
    auto cards = reader_of("1 2.5 x\n");
    std::int32_t n = 0;
    double x = 0, y = 0;
    cards.read_input_card();
    EXPECT_EQ(cards.card().try_read(n, x, y), ReadStatus::conversion_error);
    // The same bad item is a status from try_read but an exception from read; n and x keep what
    // was converted before it.
    EXPECT_EQ(error_code_of([&] { cards.card().read(n, x, y); }), 6);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(error_code_of([&] { cards.read_input_card(); }), 6);
    EXPECT_EQ(error_code_of([&] { reader_of("").read_input_card(); }), 6);
}

TEST(CardReader, StepsBackToPeekedLine) {
    auto cards = reader_of("1\nTRUSS\n");
    std::int32_t n = 0;
    cards.next().read(n);
    const auto mark = cards.line_index();
    cards.read_input_card();
    EXPECT_EQ(cards.line_columns(1, 5), "TRUSS");
    // Puts the peeked line back, so the index is again the one taken before the read.
    cards.backspace();
    EXPECT_EQ(cards.line_index(), mark);
    cards.seek(0);
    cards.next().read(n);
    EXPECT_EQ(n, 1);
    std::string keyword;
    EXPECT_TRUE(cards.input().next_line(keyword));  // the command reader shares the position
    EXPECT_EQ(keyword, "TRUSS");
}

}  // namespace
}  // namespace klt
