/*
 * Checks how a host uses the module's instances and turns breaches into findings for the log.
 * created looks at the parameters and the send context of a new instance; enter and leave then
 * bracket its calls, with frameSent noting motion and stops in between, and requestRelease settles
 * who makes a release. The motion and timing fields of a record are plain data, worked on by the
 * thread whose id stands in insideThread. Most findings pass through first, which counts every
 * breach, and then name, which words the first one of a rule for an instance. The refresh cadence
 * is gathered over all instances and given out by summaryLines.
 */
#include "rules/contract_checks.h"

#include <strings.h>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/check_platform.h"
#include "rules/parameter_text.h"
#include "wvcs850/frame_vocabulary.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

std::string pointerText(const void *pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

// Rounds for display, while the checks compare the exact durations. A gap of 600.4 ms can
// therefore be reported against a limit of 600 ms and still read "600 ms".
std::string msText(CheckClock::duration duration) {
    return std::to_string(std::llround(Milliseconds(duration).count())) + " ms";
}

std::string dataText(const uint8_t *frame, int32_t length) {
    // The seven data characters start at byte 10 of a full frame. A frame of another length is
    // described by its length alone, so no byte past its end is read.
    if (length != KVDLL_FRAME_SIZE) return std::to_string(length) + "-byte frame";
    return "frame with data " + std::string(reinterpret_cast<const char *>(frame) + 10, 7);
}

// The first characters of a text for a message, its control bytes escaped.
std::string quoted(const char *text) {
    std::string shown = "\"";
    size_t i = 0;
    for (; text[i] != '\0' && i < 80; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The quote itself and bytes from 0x7F up are escaped too, so the message stays plain
        // ASCII: a UTF-8 é comes out as \xC3\xA9. The limit of 80 counts characters of the source
        // text, not of the escaped one.
        if (c >= 0x20 && c < 0x7F && c != '"') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown + (text[i] != '\0' ? "...\"" : "\"");
}

}  // namespace

// Says whether the caller should word a finding: true for the first breach of this rule by this
// instance, provided the log has room. The breach is counted in either case, so callers must ask
// once per breach and build the text after a true.
bool ContractChecks::first(InstanceRecord &record, Rule rule) {
    log_.countOccurrence(rule);
    // One bit per rule, so rule 3 uses the value 8. The numbers of the rules must stay below 32
    // for the shift and the mask to hold.
    const uint32_t bit = 1u << static_cast<unsigned>(rule);
    // The plain load spares repeated breaches an atomic write. When two threads meet the same
    // first breach, fetch_or lets one of them through. The bit is set before the room is asked
    // for, so an instance turned away by a full log is not named later for that rule.
    return (record.reported.load(std::memory_order_relaxed) & bit) == 0 && (record.reported.fetch_or(bit) & bit) == 0 &&
           log_.roomFor(rule);
}

void ContractChecks::name(InstanceRecord &record, Rule rule, const char *call, const std::string &detail, bool urgent) {
    // Once unloading has begun every finding is urgent, whatever the caller passed.
    log_.report({rule, call, record.handle, detail}, urgent || unloadingNow_);
}

std::string ContractChecks::timerText() const {
    return "command 256 every " + std::to_string(timing_.interval.count()) + " ms, tolerance " +
           std::to_string(timing_.tolerance.count()) + " ms";
}

// Covers handles with no live record. There is no reported mask to use here, so the registry
// remembers which handle was already named for which rule. The counting comes first and is not
// affected by that.
void ContractChecks::badHandle(const char *call, const void *handle, HandleState state) {
    Rule rule = state == HandleState::Released ? Rule::ReleasedInstance : Rule::UnknownInstance;
    log_.countOccurrence(rule);
    if (!log_.roomFor(rule) || !registry_.firstForHandle(handle, rule)) return;
    std::string detail;
    if (handle == nullptr) {
        detail = "a null instance: the call does nothing (did kvdll_init return null, or was the handle lost?)";
    } else if (state == HandleState::Released) {
        detail = std::string("this instance was released; ") +
                 (std::strcmp(call, "kvdll_release") == 0 ? "releasing it again would free it twice"
                                                          : "a call on it would use freed memory") +
                 ", so the checking module does not forward the call";
    } else {
        detail = "this is not a live instance (kvdll_init never returned it, or it was released before the last " +
                 std::to_string(RELEASES_REMEMBERED) + " releases), so the checking module does not forward the call";
    }
    log_.report({rule, call, handle, detail}, true);
}

void ContractChecks::created(const std::shared_ptr<InstanceRecord> &record, const char *parameters) {
    // The record is registered before its parameters are checked, and the match that add returns
    // is kept for the last check. Findings on parameters therefore come before one on the send
    // context.
    const SenderMatch match = registry_.add(record);
    checkParameters(*record, parameters);
    checkSendContext(*record, match);
}

void ContractChecks::checkParameters(InstanceRecord &record, const char *parameters) {
    if (parameters == nullptr) return;  // no parameters at all: the default address, as documented
    const std::vector<ParameterElement> elements = parameterElements(parameters);
    const ParameterElement *address = nullptr;
    int addressElements = 0;
    for (const ParameterElement &element : elements) {
        if (element.name == "address") {
            // A later address element replaces an earlier one. With addresses 3 and then 5, the
            // value checked is 5 and the count of 2 goes into the message.
            address = &element;
            ++addressElements;
            continue;
        }
        // With several unknown parameters, each is counted but the first one alone is named, since
        // first answers true once per rule and instance.
        if (first(record, Rule::UnknownParameter))
            name(record, Rule::UnknownParameter, "kvdll_init",
                 "the parameter " + quoted(element.name.c_str()) + " is not one the module announces; it reads only " +
                     "'address'" +
                     (strcasecmp(element.name.c_str(), "address") == 0 ? " (names are case-sensitive)" : "") +
                     ", and ignores this one");
    }
    if (address != nullptr) checkAddress(record, address->value, addressElements);
    // Reached with a text that was given but held no element, which differs from the null pointer
    // accepted above.
    if (elements.empty())
        if (first(record, Rule::ParametersUnread))
            name(record, Rule::ParametersUnread, "kvdll_init",
                 "the reader found no parameter element in " + quoted(parameters) +
                     ", so the camera has address 1; an element reads <parameter name='address'>5</parameter>");
}

void ContractChecks::checkAddress(InstanceRecord &record, const std::string &value, int addressElements) {
    const int32_t address = addressValue(value);
    char field[16];
    // The precision of 2 pads with zeros and yields at least two characters, which the cut below
    // relies on. Address 5 gives "05", 123 gives "123" and is carried as "12", and -5 gives "-05"
    // and is carried as "-0".
    std::snprintf(field, sizeof field, "%.2d", address);
    const std::string read = "the address " + quoted(value.c_str()) +
                             (addressElements > 1 ? " (the last of " + std::to_string(addressElements) +
                                                        " address elements, the one that counts)"
                                                  : "");
    const std::string carried = "its frames carry the address field '" + std::string(field, 2) + "'";
    // The spelling is judged before the range, so a value gets at most one of the two findings. A
    // text that is not plain decimal is reported as such even when the number read from it is
    // outside 0..99.
    if (!plainDecimal(value)) {
        if (first(record, Rule::AddressNotANumber))
            name(record, Rule::AddressNotANumber, "kvdll_init",
                 read + " is not a plain decimal number: the module reads it as " + std::to_string(address) + ", so " +
                     carried + "; write the address as decimal digits, 0 to 99");
    } else if (address < 0 || address > 99) {
        if (first(record, Rule::AddressOutOfRange))
            name(record, Rule::AddressOutOfRange, "kvdll_init",
                 read + " is outside 0..99: " + carried + ", which is another camera's or none");
    }
}

void ContractChecks::checkSendContext(InstanceRecord &record, const SenderMatch &match) {
    // Two instances without a send function are not compared, as there is no function that could
    // mix up their frames. Both branches use the same rule, so an instance gets one finding about
    // its context at most, and the shared sender goes first.
    if (match.sameSender != nullptr && record.hostSend != nullptr) {
        if (first(record, Rule::SuspectSendContext))
            name(record, Rule::SuspectSendContext, "kvdll_init",
                 "the sendContext " + pointerText(reinterpret_cast<const void *>(record.hostContext)) +
                     " and the send function are those of the live instance " + pointerText(match.sameSender) +
                     ": the send function cannot tell the two cameras' frames apart by the context (only by the "
                     "frames' address fields)");
    } else if (match.contextIsHandle != nullptr) {
        if (first(record, Rule::SuspectSendContext))
            name(record, Rule::SuspectSendContext, "kvdll_init",
                 "the sendContext is the live module instance " + pointerText(match.contextIsHandle) +
                     ", not a value of the host's: the send function is handed the module's handle");
    }
}

// Tries to make the calling thread the owner of the instance by swapping its id in for 0, which no
// thread has as its id. The entry goes back to leave, which does nothing for a caller that is not
// the owner. Overlapping and re-entrant calls are reported here but not held up.
CallEntry ContractChecks::enter(InstanceRecord &record, const char *call, bool refresh) {
    CallEntry entry{&record, false};
    const uint64_t me = check_platform::currentThreadId();
    uint64_t inside = 0;
    if (record.insideThread.compare_exchange_strong(inside, me, std::memory_order_acquire)) {
        entry.owner = true;
        record.insideCall.store(call, std::memory_order_relaxed);
        // One clock reading serves the whole call: the deadline check uses it now, and frameSent
        // later stamps motion frames with it. Only the owner gets here, so the plain fields need
        // no lock.
        record.callTime = CheckClock::now();
        checkRefreshDeadline(record, call, refresh, record.callTime);
        return entry;
    }
    const char *other = record.insideCall.load(std::memory_order_relaxed);
    // The failed swap left the current holder in inside, perhaps with the release mark added, so
    // the mark is taken off before comparing. The holder being this very thread means the host
    // called back in from its send function.
    if ((inside & ~RELEASE_REQUESTED) == me) {
        if (first(record, Rule::ReentryFromSend))
            name(record, Rule::ReentryFromSend, call,
                 std::string("called from inside the send function of this instance, during ") +
                     (other != nullptr ? other : "a call") +
                     ": the host must return from send before calling the instance again",
                 true);
    } else {
        if (first(record, Rule::OverlappingCalls))
            name(record, Rule::OverlappingCalls, call,
                 "thread " + std::to_string(inside & ~RELEASE_REQUESTED) + " is inside " +
                     (other != nullptr ? other : "a call") +
                     " on this instance at the same time: calls on one instance must not overlap",
                 true);
    }
    return entry;
}

// Ends a call begun with enter. True tells the caller that a release was put off until now and
// that it has to make it.
bool ContractChecks::leave(const CallEntry &entry) {
    if (!entry.owner) return false;
    InstanceRecord &record = *entry.record;
    // Cleared while the instance is still held; after the swap below it could wipe out the name
    // stored by the next call.
    record.insideCall.store(nullptr, std::memory_order_relaxed);
    uint64_t me = check_platform::currentThreadId();
    // The swap expects the bare id. If requestRelease added its mark meanwhile, the swap fails and
    // insideThread stays taken.
    if (record.insideThread.compare_exchange_strong(me, 0, std::memory_order_acq_rel)) return false;
    // A release came during the call: it is this thread's to make, still
    // holding the instance, so that no other call begins on it meanwhile.
    releasing(record);
    return true;
}

// Decides what becomes of a release: Now hands the instance to the caller through entry, Deferred
// leaves the release to the thread inside a call, and Refused means it is already made or already
// asked for.
ReleaseTurn ContractChecks::requestRelease(InstanceRecord &record, CallEntry &entry) {
    const uint64_t me = check_platform::currentThreadId();
    uint64_t inside = 0;
    for (;;) {
        if (record.released.load(std::memory_order_acquire)) return ReleaseTurn::Refused;
        if (record.insideThread.compare_exchange_strong(inside, me, std::memory_order_acquire)) {
            entry = {&record, true};
            record.insideCall.store("kvdll_release", std::memory_order_relaxed);
            return ReleaseTurn::Now;
        }
        // A release is already waiting for the running call; accepting a second one would free the
        // instance twice.
        if ((inside & RELEASE_REQUESTED) != 0) return ReleaseTurn::Refused;
        // Adding the mark to the holder's id makes that thread's swap in leave fail, and leave
        // then returns true. Thread ids stay below 2^32, and the mark must keep clear of them.
        if (record.insideThread.compare_exchange_strong(inside, inside | RELEASE_REQUESTED, std::memory_order_acq_rel))
            break;
        // The call ended or another began meanwhile: look again.
    }
    const char *call = record.insideCall.load(std::memory_order_relaxed);
    // The holder may have cleared the name on its way out of leave, hence the fallback wording.
    const std::string during = call != nullptr ? call : "the call";
    if (first(record, Rule::ReleasedDuringCall))
        name(record, Rule::ReleasedDuringCall, "kvdll_release",
             (inside == me ? "called from inside the send function of this instance, during " + during
                           : "thread " + std::to_string(inside) + " is inside " + during + " on this instance") +
                 ": the real module would go on using the freed instance, so the checking module releases it when " +
                 during + " returns; release an instance only when no call on it runs",
             true);
    return ReleaseTurn::Deferred;
}

// The result says whether the call may be forwarded. Only a null text stops it; an unknown button
// or another action is reported and still passed on, so the real module sees what the host sent.
bool ContractChecks::eventTexts(InstanceRecord &record, const char *identifier, const char *action) {
    if (identifier == nullptr || action == nullptr) {
        if (first(record, Rule::UnannouncedEvent))
            name(record, Rule::UnannouncedEvent, "kvdll_handleEvent",
                 std::string("the ") + (identifier == nullptr ? "identifier" : "action") +
                     " is null: the module reads both texts, so the checking module does not forward the call",
                 true);
        return false;
    }
    const bool known = std::find(buttons_.begin(), buttons_.end(), identifier) != buttons_.end();
    const bool press = std::strcmp(action, KVDLL_ACTION_PRESS) == 0;
    if (known && press) return true;
    if (first(record, Rule::UnannouncedEvent)) {
        std::string announced;
        for (const std::string &button : buttons_) announced += (announced.empty() ? "" : ", ") + button;
        // When both texts are wrong, the message speaks of the identifier, and the action goes
        // unmentioned.
        name(record, Rule::UnannouncedEvent, "kvdll_handleEvent",
             !known ? "the identifier " + quoted(identifier) +
                          " is no button the capability text announces, so the module sends nothing (it announces " +
                          announced + "; identifiers are case-sensitive)"
                    : "the action " + quoted(action) + " is not \"press\", the one action the module acts on, so " +
                          "it sends nothing");
    }
    return true;
}

void ContractChecks::checkRefreshDeadline(InstanceRecord &record, const char *call, bool refresh,
                                          CheckClock::time_point now) {
    // An interval of 0 means that none was announced, so there is no deadline to measure. A camera
    // at rest needs no refresh either.
    if (timing_.interval.count() == 0 || !record.moving()) return;
    const CheckClock::duration sinceMotion = now - record.lastMotionFrame;
    // With an interval of 500 ms and a tolerance of 100 ms, a call 650 ms after the last motion
    // frame is a breach. It counts as late if the call is the refresh itself, and as missing if it
    // is any other call or the unload.
    if (sinceMotion > timing_.interval + timing_.tolerance) {
        const Rule rule = refresh ? Rule::RefreshLate : Rule::RefreshMissing;
        if (first(record, rule))
            name(record, rule, call,
                 refresh
                     ? "the refresh came " + msText(sinceMotion) + " after the last motion frame (" + timerText() + ")"
                     : "the camera was moving (" + std::string(record.motionData) + ") for " + msText(sinceMotion) +
                           " without a refresh (" + timerText() + "): is the host's timer running?");
    }
    if (!refresh) return;
    // The first refresh of a motion has no predecessor and gives no gap; frameSent clears
    // haveRefresh for that purpose.
    if (record.haveRefresh) {
        const CheckClock::duration gap = now - record.lastRefresh;
        const double gapMs = Milliseconds(gap).count();
        {
            // The gap figures are shared by all instances, whose calls may run at the same time on
            // different threads. Owning one record does not protect them.
            std::lock_guard<std::mutex> guard(cadenceLock_);
            // The first gap sets both minimum and maximum, so their starting values do not matter.
            gapMinMs_ = gaps_ == 0 || gapMs < gapMinMs_ ? gapMs : gapMinMs_;
            gapMaxMs_ = gaps_ == 0 || gapMs > gapMaxMs_ ? gapMs : gapMaxMs_;
            gapSumMs_ += gapMs;
            ++gaps_;
        }
        // With 500 ms and 100 ms the limit is 400 ms, so a refresh 350 ms after the previous one
        // is early.
        if (gap < timing_.interval - timing_.tolerance)
            if (first(record, Rule::RefreshEarly))
                name(record, Rule::RefreshEarly, call,
                     "this refresh came " + msText(gap) + " after the previous one (" + timerText() +
                         "): the timer runs fast or ticks twice, and the line carries frames it need not");
    }
    record.haveRefresh = true;
    record.lastRefresh = now;
}

void ContractChecks::frameSent(InstanceRecord &record, const uint8_t *frame, int32_t length) {
    if (length != KVDLL_FRAME_SIZE) return;
    // A frame sent from a call that does not own the instance is left out, because the fields
    // changed below belong to the holder.
    if (!record.heldBy(check_platform::currentThreadId())) return;
    const char *data = reinterpret_cast<const char *>(frame) + 10;
    const bool wasMoving = record.moving();
    bool motion = false;
    const auto is = [data](const char *word) { return std::memcmp(data, word, std::strlen(word)) == 0; };
    // Looked at only when the frame is none of the others.
    const auto zoomData = [data, &is] {
        const size_t zoomAt = std::strlen(wvcs850::ZOOM_PREFIX);
        return is(wvcs850::ZOOM_PREFIX) && (data[zoomAt] == wvcs850::ZOOM_IN || data[zoomAt] == wvcs850::ZOOM_OUT) &&
               std::memcmp(data + zoomAt + 1, wvcs850::ZOOM_SUFFIX, std::strlen(wvcs850::ZOOM_SUFFIX)) == 0;
    };
    // The stops are tested before the motion words, so a stop that also begins like a motion is
    // still taken as a stop. Pan/tilt and zoom are tracked apart: stopping one leaves the other's
    // flag alone.
    if (is(wvcs850::PAN_TILT_STOP)) {
        record.panTiltMoving = false;
    } else if (is(wvcs850::ZOOM_STOP)) {
        record.zoomMoving = false;
    } else if (is(wvcs850::PAN_TILT_PREFIX)) {
        record.panTiltMoving = motion = true;
    } else if (zoomData()) {
        record.zoomMoving = motion = true;
    }
    if (!motion) return;
    // Seven characters are copied without a terminator, and the messages read motionData as a C
    // string. The byte behind them has to stay zero.
    std::memcpy(record.motionData, data, 7);
    // The start of the call is stamped, not the moment of sending, so the deadline check compares
    // one call start with another.
    record.lastMotionFrame = record.callTime;
    if (!wasMoving) record.haveRefresh = false;  // the cadence starts anew with each motion
}

void ContractChecks::sendMissing(InstanceRecord &record, const uint8_t *frame, int32_t length) {
    if (first(record, Rule::SendMissing))
        name(record, Rule::SendMissing, record.insideCall.load(std::memory_order_relaxed),
             "kvdll_init was given no send function, so this " + dataText(frame, length) +
                 " and every later one of this instance go nowhere");
}

// Looks at the motion state just before a release and forwards nothing itself. For a release that
// was put off, leave calls it while the instance is still held.
void ContractChecks::releasing(InstanceRecord &record) {
    if (!record.moving()) return;
    if (first(record, Rule::ReleasedWhileMoving))
        name(record, Rule::ReleasedWhileMoving, "kvdll_release",
             std::string("the last motion frame it was sent (") + record.motionData +
                 ") left the camera moving, and no stop followed: send move 0 0 0 before kvdll_release");
}

void ContractChecks::unloading(const std::vector<std::shared_ptr<InstanceRecord>> &live) {
    // Set before the loop, so that the findings made below are all passed on as urgent.
    unloadingNow_ = true;
    const CheckClock::time_point now = CheckClock::now();
    for (const std::shared_ptr<InstanceRecord> &record : live) {
        if (!record->moving()) continue;
        // Passing false for refresh asks for the missing-refresh check alone and leaves the
        // cadence figures untouched. A camera can get this finding and the one below.
        checkRefreshDeadline(*record, "(unload)", false, now);
        if (first(*record, Rule::UnloadedWhileMoving))
            name(*record, Rule::UnloadedWhileMoving, "(unload)",
                 std::string("the module is unloaded while the instance is live and its last motion frame (") +
                     record->motionData + ") left the camera moving: stop and release every instance first");
    }
}

std::vector<std::string> ContractChecks::summaryLines(bool processEnding) {
    // Without an interval, checkRefreshDeadline returns before it measures, so there are no
    // figures to lock or read.
    if (timing_.interval.count() == 0) return {"refresh cadence: the capability text names no timer interval"};
    const std::unique_lock<std::mutex> guard = check_platform::lockUnlessEnding(cadenceLock_, processEnding);
    // No line at all is better than waiting for a lock whose holder may be gone.
    if (!guard.owns_lock()) return {};
    // This return also keeps the mean below from dividing by zero. Gaps of 480, 500 and 520 ms
    // would give min 480, mean 500 and max 520.
    if (gaps_ == 0) return {"refresh cadence of moving cameras: no two refreshes seen (" + timerText() + ")"};
    char text[200];
    std::snprintf(text, sizeof text,
                  "refresh cadence of moving cameras: %" PRIu64 " gaps, min %.0f ms, mean %.0f ms, max %.0f ms (%s)",
                  gaps_, gapMinMs_, gapSumMs_ / static_cast<double>(gaps_), gapMaxMs_, timerText().c_str());
    return {text};
}
