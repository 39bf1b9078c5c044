/*
 * Runs the registered benchmarks through RatioReporter and exits with 1 on unknown arguments,
 * failed loading or a benchmark error.
 */
#include "entry_point_benchmarks.h"
#include "ratio_reporter.h"

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!registerEntryBenchmarks()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.anyFailed() ? 1 : 0;
}
