/*
 * Gives each rule its printed name, using the enum value as the index into a table.
 */
#include "findings/rules.h"

namespace {
// Kept in the order of the Rule enumerators: a name out of place would label another rule's
// findings.
constexpr const char *NAMES[RULE_COUNT] = {
    "overlapping-calls",     "reentry-from-send",     "unknown-instance",  "released-instance",
    "released-during-call",  "refresh-missing",       "refresh-late",      "refresh-early",
    "released-while-moving", "unloaded-while-moving", "unknown-parameter", "address-out-of-range",
    "address-not-a-number",  "parameters-unread",     "send-missing",      "suspect-send-context",
    "unannounced-event",     "real-module-missing",
};
}  // namespace

const char *ruleName(Rule rule) { return NAMES[static_cast<size_t>(rule)]; }
