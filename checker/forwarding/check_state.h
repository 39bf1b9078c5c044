// The checking module's one state: the real module, the findings log and
// the checks, made on the first call into any entry point (not while the
// system loader runs) and reported on at unload.
#pragma once

#include <memory>

#include "findings/finding_log.h"
#include "forwarding/real_module.h"
#include "rules/contract_checks.h"

struct CheckState {
    RealModule module;
    FindingLog log;
    std::unique_ptr<ContractChecks> checks;
};

// Null only when not even the state could be made.
CheckState *checkState() noexcept;
