// The reader on its own: which elements a text delivers, name and value.
#include "interface/parameter_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Elements = std::vector<std::pair<std::string, std::string>>;

// Walks the cursor the way a caller does: open, test, use, advance. A null text is passed on as it
// is.
Elements readAll(const char *text) {
    Elements out;
    kvdll::ParameterCursor cursor;
    for (kvdll::openParameters(cursor, text); kvdll::parameterValid(cursor); kvdll::advanceParameters(cursor)) {
        // Copied into strings, so the result doesn't depend on the cursor once it advances.
        out.emplace_back(cursor.name, cursor.value);
    }
    return out;
}

struct ReaderCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char *label;
    std::string text;
    Elements expected;
};

// Makes googletest print the label instead of the case's contents, which can run to thousands of
// characters.
void PrintTo(const ReaderCase &c, std::ostream *out) { *out << c.label; }

// 64 characters is the longest name or value these cases expect to be delivered.
const std::string NAME_64(64, 'n');
const std::string VALUE_64(64, 'v');

class ParameterReader : public ::testing::TestWithParam<ReaderCase> {};

// Compares whole lists, so an extra, missing or reordered element fails as well as a wrong value.
TEST_P(ParameterReader, DeliversExactlyTheseElements) {
    EXPECT_EQ(readAll(GetParam().text.c_str()), GetParam().expected) << GetParam().text;
}

// Several expectations look odd but are deliberate. In name=x<y' the x stands in for the opening
// quote, leaving the name "<y". Either quote character closes a name, whichever opened it. In
// name_of_65 the z counts as the closing quote, and the real quote then stands where > is due, so
// nothing is delivered. After a failed attempt the search resumes inside the text already read,
// which is how the element named b is found. Empty names and values deliver nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParameterReader,
    ::testing::Values(
        ReaderCase{"plain", "<caps><parameter name='address'>5</parameter></caps>", {{"address", "5"}}},
        ReaderCase{"at_start", "<parameter name='a'>1</parameter>", {{"a", "1"}}},
        ReaderCase{"back_to_back",
                   "<parameter name='a'>1</parameter><parameter name='b'>2</parameter>",
                   {{"a", "1"}, {"b", "2"}}},
        ReaderCase{"value_verbatim", "<p><parameter name='a'> x \n y </parameter>", {{"a", " x \n y "}}},
        ReaderCase{"name_keeps_blanks", "<p><parameter name=' a b '>1</parameter>", {{" a b ", "1"}}},
        ReaderCase{"name_of_64", "<p><parameter name='" + NAME_64 + "'>1</parameter>", {{NAME_64, "1"}}},
        // The 65th character of a long name is taken as its closing quote.
        ReaderCase{"name_65th_is_closing", "<p><parameter name='" + NAME_64 + "z>1</parameter>", {{NAME_64, "1"}}},
        ReaderCase{"name_of_65", "<p><parameter name='" + NAME_64 + "z'>1</parameter>", {}},
        ReaderCase{"value_of_64", "<p><parameter name='a'>" + VALUE_64 + "</parameter>", {{"a", VALUE_64}}},
        ReaderCase{"value_of_65", "<p><parameter name='a'>" + VALUE_64 + "v</parameter>", {}},
        ReaderCase{"empty_name", "<p><parameter name=''>1</parameter>", {}},
        ReaderCase{"empty_value", "<p><parameter name='a'></parameter>", {}},
        ReaderCase{"no_opening_quote_char", "<p><parameter name=", {}},
        ReaderCase{"unterminated_quote", "<p><parameter name='address>5</parameter>", {}},
        ReaderCase{"mixed_quotes", "<p><parameter name=\"a'>1</parameter>", {{"a", "1"}}},
        ReaderCase{"upper_case_tag", "<p><PARAMETER name='a'>1</PARAMETER>", {}},
        ReaderCase{"name_swallows_a_bracket", "<p><parameter name=x<y'>1</parameter>", {{"<y", "1"}}},
        ReaderCase{"retry_inside_failed_attempt", "<parameter name='a<parameter name='b'>1</parameter>", {{"b", "1"}}},
        ReaderCase{"only_brackets", "<<<<<<", {}},
        ReaderCase{"blank_runs",
                   "<p><parameter" + std::string(1000, ' ') + "name" + std::string(1000, '\t') + "=" +
                       std::string(1000, '\n') + "'a'" + std::string(1000, ' ') + ">1</parameter>",
                   {{"a", "1"}}}),
    [](const ::testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.label); });

// An element cut anywhere delivers nothing, and the reader stops at the cut.
TEST(ParameterReaderCuts, EveryPrefixOfAnElementDeliversNothing) {
    const std::string element = "<parameter name='address'>5</parameter>";
    // Stops one short of the full length; the check after the loop shows that the uncut text does
    // deliver, so the empty results come from the cut.
    for (size_t length = 0; length < element.size(); ++length) {
        EXPECT_TRUE(readAll(element.substr(0, length).c_str()).empty()) << length;
    }
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(readAll(element.c_str()), (Elements{{"address", "5"}}));
}

TEST(ParameterReaderCuts, NullTextDeliversNothing) { EXPECT_TRUE(readAll(nullptr).empty()); }

struct DecimalCase {
    const char *text;
    int32_t expected;
};

// These cases have no name generator, so the printed text and number are what identify a failing
// one.
void PrintTo(const DecimalCase &c, std::ostream *out) { *out << '"' << c.text << "\" -> " << c.expected; }

class DecimalValue : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalValue, ReadsLikeADecimalInteger) {
    EXPECT_EQ(kvdll::decimalValue(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// The cases fix the rules: leading blanks are skipped, one sign is allowed directly before the
// digits, and reading ends at the first other character, so " 12ab" is 12 and "0x10" is 0. Without
// digits the value is 0, as for "- 5" and "+-5". Values out of range stop at the nearest limit:
// 2147483648 gives INT32_MAX.
INSTANTIATE_TEST_SUITE_P(Values, DecimalValue,
                         ::testing::Values(DecimalCase{"", 0}, DecimalCase{"abc", 0}, DecimalCase{" 12ab", 12},
                                           DecimalCase{"\t\n\v\f\r 7", 7}, DecimalCase{"+7", 7}, DecimalCase{"-3", -3},
                                           DecimalCase{"-0", 0}, DecimalCase{"007", 7}, DecimalCase{"1 2", 1},
                                           DecimalCase{"- 5", 0}, DecimalCase{"+-5", 0}, DecimalCase{"0x10", 0},
                                           DecimalCase{"2147483647", INT32_MAX}, DecimalCase{"2147483648", INT32_MAX},
                                           DecimalCase{"-2147483648", INT32_MIN}, DecimalCase{"-2147483649", INT32_MIN},
                                           DecimalCase{"99999999999999999999999999", INT32_MAX},
                                           DecimalCase{"-99999999999999999999999999", INT32_MIN}));

}  // namespace
