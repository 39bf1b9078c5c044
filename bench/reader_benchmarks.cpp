// The parameter reader over long texts of the shapes that cost it most
// differently: nothing to find, a '<' at every byte, element starts that fail
// at once, elements that fail at their last byte, and elements it delivers.
#include "interface/parameter_reader.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

struct Shape {
    const char *name;
    const char *unit;  // repeated until the text has the length asked for
};

const Shape SHAPES[] = {
    {"no_lt", "the camera address is five, "},
    {"lt_only", "<"},
    {"parameter_repeated", "<parameter"},
    {"near_miss_elements", "<parameter name='address'>5</parameteR>"},
    {"valid_elements", "<parameter name='address'>5</parameter>"},
};

constexpr int64_t MIN_LENGTH = 1 << 10;
constexpr int64_t MAX_LENGTH = 1 << 24;

const std::string &textOf(const Shape &shape, int64_t length) {
    static std::map<std::pair<const char *, int64_t>, std::string> texts;
    std::string &text = texts[{shape.name, length}];
    if (text.empty()) {
        text.reserve(static_cast<size_t>(length));
        while (static_cast<int64_t>(text.size()) < length) text += shape.unit;
        text.resize(static_cast<size_t>(length));
    }
    return text;
}

void readText(benchmark::State &state, const Shape &shape) {
    const int64_t length = state.range(0);
    const std::string &text = textOf(shape, length);
    int64_t elements = 0;
    for (auto _ : state) {
        kvdll::ParameterCursor cursor;
        for (kvdll::openParameters(cursor, text.c_str()); kvdll::parameterValid(cursor);
             kvdll::advanceParameters(cursor))
            ++elements;
        benchmark::DoNotOptimize(cursor);
    }
    benchmark::DoNotOptimize(elements);
    state.SetBytesProcessed(state.iterations() * length);
}

const int registered = [] {
    for (const Shape &shape : SHAPES) {
        benchmark::RegisterBenchmark((std::string(READER_PREFIX) + shape.name).c_str(), readText, shape)
            ->RangeMultiplier(4)
            ->Range(MIN_LENGTH, MAX_LENGTH)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

}  // namespace
