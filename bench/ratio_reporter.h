// Console output as usual, then two summaries: each entry point's time as a
// multiple of the baseline, and the reader's throughput and growth by length.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Names the summaries look for.
constexpr const char *BASELINE_NAME = "baseline/send_constant_frame";
constexpr const char *ENTRY_PREFIX = "entry/";
constexpr const char *READER_PREFIX = "reader/";  // reader/<shape>/<length in bytes>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    void printEntryRatios() const;
    void printReaderGrowth() const;

    std::map<std::string, double> nanoseconds_;  // by name, in run order of names
    std::vector<std::string> order_;
};
