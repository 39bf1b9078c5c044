// Every case of the golden table, through the entry points this binary links.
#include "golden_table.h"

#include <gtest/gtest.h>

namespace kvdll_test {
namespace {

class GoldenTable : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTable, SendsExactlyTheseFramesAndResults) {
    for (const std::string &failure : runGoldenCase(linkedKvdllApi(), GetParam())) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTable, ::testing::ValuesIn(builtInGoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

// The runner itself must notice a wrong frame or result, or the table
// proves nothing.
TEST(GoldenRunner, ReportsAWrongFrameAndAWrongResult) {
    std::vector<GoldenCase> cases = parseGoldenTable("case wrong\n"
                                                     "init \"\"\n"
                                                     "move 300 0 0 -> 0 AD01;GC7:9028C41\n"
                                                     "exec 256 0 -> 0 AD01;GC7:9028C40\n");
    ASSERT_EQ(cases.size(), 1u);
    std::vector<std::string> failures = runGoldenCase(linkedKvdllApi(), cases[0]);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("line 3"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("result -1, expected 0"), std::string::npos) << failures[1];
}

TEST(GoldenRunner, RejectsMalformedLinesNamingThem) {
    const char *const malformed[] = {
        "move 1 2 3 -> 0\n",                         // before any case
        "case c\nmove 1 2 -> 0\n",                   // too few arguments
        "case c\nmove 1 2 x -> 0\n",                 // not a number
        "case c\nexec 1 2 0\n",                      // no arrow
        "case c\npress \"OK\" \"press\" -> AD01\n",  // short frame
        "case c\ninit \"open\n",                     // unterminated text
        "case c\njump 1\n",                          // unknown call
    };
    for (const char *table : malformed) {
        try {
            parseGoldenTable(table);
            ADD_FAILURE() << "accepted: " << table;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("line "), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace kvdll_test
