// The checking module's one state: the real module, the findings log and
// the checks, made on the first call into any entry point (not while the
// system loader runs) and reported on at unload.
#pragma once

#include <memory>
#include <string>

#include "findings/finding_log.h"
#include "forwarding/real_module.h"
#include "rules/contract_checks.h"

// The start of the descriptions handed to the host when there is no real
// module; kvhost shows the capability text as its error.
constexpr const char *NO_REAL_MODULE = "the checking module found no real module: ";

struct CheckState {
    RealModule module;
    FindingLog log;
    std::unique_ptr<ContractChecks> checks;
    // Without a real module: the model list and the capability text, both
    // naming the problem.
    std::string missingText;
    const char *missingModels[2] = {nullptr, nullptr};
};

// When not even the state could be made.
extern const char *const NO_MODULE_MODELS[2];

// Null only when not even the state could be made.
CheckState *checkState() noexcept;
