/*
 * Keeps one time for each benchmark name while results arrive, then prints tables that compare
 * them. ReportRuns fills nanoseconds_ and order_, and Finalize has the print methods read both.
 * Entry cases find their partners by a change of prefix, so a partner left out by a filter only
 * costs its row.
 */
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The adjusted time is per iteration in the run's own unit: 2.5 in microseconds becomes 2.5 * 1e9
// / 1e6 = 2500.
double toNanoseconds(const benchmark::BenchmarkReporter::Run &run) {
    return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Searching backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark;
    // aggregates come after their repetitions and replace them.
    for (const Run &run : runs) {
        if (run.error_occurred) {
            anyFailed_ = true;
            continue;
        }
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Other aggregates, such as the mean or the standard deviation, must not overwrite the
        // time.
        if (run.run_type != Run::RT_Iteration && !median) continue;
        const std::string name = run.run_name.str();
        // A name enters order_ once, at its first run, while later runs replace its time.
        if (nanoseconds_.count(name) == 0) order_.push_back(name);
        nanoseconds_[name] = toNanoseconds(run);
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    printEntryRatios();
    printCheckingCost();
    printReaderGrowth();
}

void RatioReporter::printEntryRatios() const {
    bool headed = false;
    for (const std::string &name : order_) {
        if (!startsWith(name, ENTRY_PREFIX)) continue;
        const std::string caseName = name.substr(std::string(ENTRY_PREFIX).size());
        const auto null = nanoseconds_.find(NULL_PREFIX + caseName);
        if (null == nanoseconds_.end()) continue;
        // The heading waits for the first pair, so a run without pairs prints no empty table.
        if (!headed) {
            std::printf("\n%-40s %10s %10s %8s\n", "entry point (module vs null driver)", "module ns", "null ns",
                        "ratio");
            headed = true;
        }
        const double ns = nanoseconds_.at(name);
        std::printf("%-40s %10.2f %10.2f %8.2f\n", caseName.c_str(), ns, null->second, ns / null->second);
    }
}

// What the checking module adds to each call of the module it forwards to.
void RatioReporter::printCheckingCost() const {
    bool headed = false;
    for (const std::string &name : order_) {
        if (!startsWith(name, ENTRY_PREFIX)) continue;
        const std::string caseName = name.substr(std::string(ENTRY_PREFIX).size());
        const auto checking = nanoseconds_.find(CHECK_PREFIX + caseName);
        if (checking == nanoseconds_.end()) continue;
        if (!headed) {
            std::printf("\n%-40s %10s %10s %10s\n", "entry point (checking module vs module)", "checked ns",
                        "module ns", "added ns");
            headed = true;
        }
        const double ns = nanoseconds_.at(name);
        // 30 ns checked against 12 ns alone shows 18.00; noise between the runs can make the
        // figure negative.
        std::printf("%-40s %10.2f %10.2f %10.2f\n", caseName.c_str(), checking->second, ns, checking->second - ns);
    }
}

void RatioReporter::printReaderGrowth() const {
    // shape -> length -> ns
    std::map<std::string, std::map<long, double>> shapes;
    // The map sorts shapes by name; this list keeps the order in which they ran.
    std::vector<std::string> shapeOrder;
    for (const std::string &name : order_) {
        if (!startsWith(name, READER_PREFIX)) continue;
        // The last slash splits reader/lt_only/1024 into the shape reader/lt_only and the length
        // 1024.
        const size_t slash = name.rfind('/');
        const std::string shape = name.substr(0, slash);
        if (shapes.count(shape) == 0) shapeOrder.push_back(shape);
        shapes[shape][std::atol(name.c_str() + slash + 1)] = nanoseconds_.at(name);
    }
    if (shapes.empty()) return;
    std::printf("\n%-30s %10s %14s %10s %18s\n", "reader shape", "length", "ns", "MB/s", "time x16 length");
    for (const std::string &shape : shapeOrder) {
        const std::map<long, double> &byLength = shapes.at(shape);
        for (const auto &[length, ns] : byLength) {
            // 1024 is compared with 16384. A growth near 16x means linear time and one near 256x
            // quadratic; a length without such a partner leaves the column empty.
            const auto sixteenTimes = byLength.find(length * 16);
            char growth[32] = "";
            if (sixteenTimes != byLength.end())
                std::snprintf(growth, sizeof growth, "%.1fx", sixteenTimes->second / ns);
            // Bytes per nanosecond times 1e3 are megabytes per second: 1024 bytes in 512 ns give
            // 2000.
            std::printf("%-30s %10ld %14.0f %10.0f %18s\n", shape.c_str(), length, ns, length / ns * 1e3, growth);
        }
    }
}
