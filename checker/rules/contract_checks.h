// The host contract, checked call by call: who is inside an instance, the
// refresh timer, the parameter text, the send function and its context,
// and the state a camera is left in. Each rule is named once per instance;
// every breach is counted.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "findings/finding_log.h"
#include "rules/instance_registry.h"

struct RefreshTiming {
    std::chrono::milliseconds interval{0};  // 0: the capability text names none; no timer rules
    std::chrono::milliseconds tolerance{0};
};

// A call on a live instance, from its start to its end.
struct CallEntry {
    InstanceRecord *record = nullptr;
    bool owner = false;  // this thread holds the instance (not an overlap or re-entry)
};

// What becomes of a kvdll_release of a live instance.
enum class ReleaseTurn {
    Now,       // no call runs on it: release it (the entry holds it)
    Deferred,  // a call runs on it: the thread of that call releases it when the call returns
    Refused,   // it is being released already
};

class ContractChecks {
public:
    // buttons: the identifiers the capability text announces.
    ContractChecks(FindingLog &log, RefreshTiming timing, std::vector<std::string> buttons)
        : log_(log), timing_(timing), buttons_(std::move(buttons)) {}

    InstanceRegistry &registry() { return registry_; }
    const RefreshTiming &timing() const { return timing_; }

    // kvdll_init returned handle (not null) for these arguments.
    void created(const std::shared_ptr<InstanceRecord> &record, const char *parameters);
    // A call with a handle that is null, never returned or released.
    void badHandle(const char *call, const void *handle, HandleState state);

    CallEntry enter(InstanceRecord &record, const char *call, bool refresh);
    // True when a release waited for this call: the caller releases the
    // instance now.
    bool leave(const CallEntry &entry);
    // kvdll_release of a live instance; entry holds it when the turn is Now.
    ReleaseTurn requestRelease(InstanceRecord &record, CallEntry &entry);
    // kvdll_handleEvent's texts; false when forwarding them would crash the
    // real module (a null text).
    bool eventTexts(InstanceRecord &record, const char *identifier, const char *action);
    // A frame the real module hands over, before it goes to the host.
    void frameSent(InstanceRecord &record, const uint8_t *frame, int32_t length);
    // The host gave no send function, and the module has a frame for it.
    void sendMissing(InstanceRecord &record, const uint8_t *frame, int32_t length);
    // kvdll_release on a live instance, before it is forwarded.
    void releasing(InstanceRecord &record);
    // The checking module is unloading: the instances still live. Its
    // findings are written at once.
    void unloading(const std::vector<std::shared_ptr<InstanceRecord>> &live);
    // Lines for the summary: the refresh cadence seen (left out when the
    // process is ending and its lock is taken).
    std::vector<std::string> summaryLines(bool processEnding);

private:
    // Counts the breach; true when it is the first of its rule for the
    // instance, which is then named (the detail is made only then).
    bool first(InstanceRecord &record, Rule rule);
    // Urgent findings (those that can precede a crash) are written before
    // the call goes on.
    void name(InstanceRecord &record, Rule rule, const char *call, const std::string &detail, bool urgent = false);
    void checkRefreshDeadline(InstanceRecord &record, const char *call, bool refresh, CheckClock::time_point now);
    void checkParameters(InstanceRecord &record, const char *parameters);
    void checkAddress(InstanceRecord &record, const std::string &value, int addressElements);
    void checkSendContext(InstanceRecord &record, const SenderMatch &match);
    std::string timerText() const;

    FindingLog &log_;
    RefreshTiming timing_;
    std::vector<std::string> buttons_;
    bool unloadingNow_ = false;
    InstanceRegistry registry_;

    std::mutex cadenceLock_;  // the refresh gaps of moving cameras, for the summary
    uint64_t gaps_ = 0;
    double gapSumMs_ = 0, gapMinMs_ = 0, gapMaxMs_ = 0;
};
