// The golden table: cases of host calls with the exact frames and results
// they must produce, run against any binding of the entry points.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kvdll_api.h"

namespace kvdll_test {

using Text = std::optional<std::string>;  // nullopt stands for a null pointer

struct GoldenStep {
    int line = 0;
    std::string call;               // init, move, exec, press, release, models, caps, icon
    std::vector<int64_t> numbers;   // move: pan tilt zoom; exec: code argument; icon: three values
    std::vector<Text> texts;        // init: parameters; press: identifier action; models/caps: expected
    std::optional<int32_t> result;  // move, exec
    std::vector<std::string> frames;
};

struct GoldenCase {
    std::string name;
    int line = 0;
    std::vector<GoldenStep> steps;
};

// Shown by test frameworks as the case's name and line.
inline void PrintTo(const GoldenCase &goldenCase, std::ostream *out) {
    *out << goldenCase.name << " (golden table line " << goldenCase.line << ")";
}

// Throws std::runtime_error naming the line for a malformed table.
std::vector<GoldenCase> parseGoldenTable(const std::string &text);

// Runs the case and returns one message per difference (none when it passes).
std::vector<std::string> runGoldenCase(const KvdllApi &api, const GoldenCase &goldenCase);

// The table built into the test binary.
const std::vector<GoldenCase> &builtInGoldenCases();

}  // namespace kvdll_test
