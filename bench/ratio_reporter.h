// Console output as usual, then three summaries: each entry point's time as
// a multiple of the null driver's for the same call, what the checking
// module adds to each call, and the reader's throughput and growth by length.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Names the summaries look for.
constexpr const char *ENTRY_PREFIX = "entry/";    // entry/<case>: the module
constexpr const char *NULL_PREFIX = "null/";      // null/<case>: the null driver, same calls
constexpr const char *CHECK_PREFIX = "check/";    // check/<case>: the checking module in front of the module
constexpr const char *READER_PREFIX = "reader/";  // reader/<shape>/<length in bytes>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;
    bool anyFailed() const { return anyFailed_; }  // a benchmark stopped with an error

private:
    void printEntryRatios() const;
    void printCheckingCost() const;
    void printReaderGrowth() const;

    std::map<std::string, double> nanoseconds_;  // by name, in run order of names
    std::vector<std::string> order_;
    bool anyFailed_ = false;
};
