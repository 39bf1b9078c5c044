// The rules of the host contract the checking module watches, each with the
// stable name findings and the summary carry.
#pragma once

#include <cstddef>

enum class Rule {
    OverlappingCalls,     // two threads inside the module at once for one instance
    ReentryFromSend,      // a call on an instance from inside its own send
    UnknownInstance,      // an instance kvdll_init did not return (or null)
    ReleasedInstance,     // an instance used, or released again, after kvdll_release
    ReleasedDuringCall,   // kvdll_release while a call on the instance runs (from send or another thread)
    RefreshMissing,       // a moving camera had no refresh within the interval and tolerance
    RefreshLate,          // the refresh came, but later than the interval and tolerance
    RefreshEarly,         // two refreshes of a moving camera closer than the interval less the tolerance
    ReleasedWhileMoving,  // kvdll_release of a camera whose last frame left it moving
    UnloadedWhileMoving,  // the module unloaded while a camera was moving
    UnknownParameter,     // a parameter element the module does not announce
    AddressOutOfRange,    // an address outside 0..99
    AddressNotANumber,    // an address that is not a plain decimal number
    ParametersUnread,     // a parameter text in which the reader finds no element
    SendMissing,          // frames were due on an instance created without a send function
    SuspectSendContext,   // a sendContext that cannot tell this camera's frames apart
    UnannouncedEvent,     // kvdll_handleEvent with an id or action not announced, or a null text
    RealModuleMissing,    // the real module could not be loaded or lacks entry points
};
constexpr size_t RULE_COUNT = static_cast<size_t>(Rule::RealModuleMissing) + 1;

// "overlapping-calls", "refresh-late", ...
const char *ruleName(Rule rule);
