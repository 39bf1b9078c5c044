// The entry point benchmarks: the module and the null driver, both loaded by
// path. Prints why and returns false when either cannot be loaded.
#pragma once

bool registerEntryBenchmarks();
