// The eight entry points are declared in kvdll.h, bound through the table
// of function pointers, and listed in two data files: the linker's export map
// and the expected export table. All four must name the same functions.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kvdll_api.h"

extern "C" const char KVDLL_HEADER_TEXT[];
extern "C" const char KVDLL_EXPORT_MAP_TEXT[];
extern "C" const char KVDLL_EXPECTED_EXPORTS_TEXT[];

namespace {

using Names = std::multiset<std::string>;  // a name listed twice shows as such

Names matches(const std::string &text, const std::regex &pattern) {
    Names names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

// The functions a header declares with the export marker at the start of a line.
Names declaredIn(const std::string &header) {
    return matches("\n" + header, std::regex(R"(\nKVDLL_API\b[^;]*?\b(kvdll_\w+)\s*\()"));
}

// The names between "global:" and "local:".
Names exportedByMap() {
    std::string map = KVDLL_EXPORT_MAP_TEXT;
    size_t global = map.find("global:"), local = map.find("local:");
    if (global == std::string::npos || local == std::string::npos || local < global) return {};
    return matches(map.substr(global, local - global), std::regex(R"((\w+)\s*;)"));
}

Names expectedInTable() {
    Names names;
    std::istringstream lines(KVDLL_EXPECTED_EXPORTS_TEXT);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

TEST(ExportLists, HeaderTableMapAndExpectedListNameTheSameEightFunctions) {
    const Names table(std::begin(KVDLL_EXPORT_NAMES), std::end(KVDLL_EXPORT_NAMES));
    EXPECT_EQ(table.size(), 8u);
    EXPECT_EQ(declaredIn(KVDLL_HEADER_TEXT), table) << "kvdll.h";
    EXPECT_EQ(exportedByMap(), table) << "descr/exports.map";
    EXPECT_EQ(expectedInTable(), table) << "tests/expected_exports.txt";
}

// The check would pass on empty lists if its readers found nothing.
TEST(ExportLists, ReadersFindWhatTheyLookFor) {
    const char header[] =
        "#define KVDLL_API\nKVDLL_API void KVDLL_CALL kvdll_x(int a);\n/* kvdll_z(1) */\nKVDLL_API int *KVDLL_CALL\n"
        "kvdll_y (void);";
    EXPECT_EQ(declaredIn(header), (Names{"kvdll_x", "kvdll_y"}));
}

}  // namespace
