#include "rules/contract_checks.h"

#include <strings.h>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interface/parameter_reader.h"
#include "platform/check_platform.h"
#include "wvcs850/frame_vocabulary.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

std::string pointerText(const void *pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

std::string msText(CheckClock::duration duration) {
    return std::to_string(std::llround(Milliseconds(duration).count())) + " ms";
}

std::string dataText(const uint8_t *frame, int32_t length) {
    if (length != KVDLL_FRAME_SIZE) return std::to_string(length) + "-byte frame";
    return "frame with data " + std::string(reinterpret_cast<const char *>(frame) + 10, 7);
}

// The first characters of a text for a message, its control bytes escaped.
std::string quoted(const char *text) {
    std::string shown = "\"";
    size_t i = 0;
    for (; text[i] != '\0' && i < 80; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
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

bool ContractChecks::first(InstanceRecord &record, Rule rule) {
    log_.countOccurrence(rule);
    const uint32_t bit = 1u << static_cast<unsigned>(rule);
    return (record.reported.load(std::memory_order_relaxed) & bit) == 0 && (record.reported.fetch_or(bit) & bit) == 0;
}

void ContractChecks::name(InstanceRecord &record, Rule rule, const char *call, const std::string &detail) {
    log_.report({rule, call, record.handle, detail});
}

std::string ContractChecks::timerText() const {
    return "command 256 every " + std::to_string(timing_.interval.count()) + " ms, tolerance " +
           std::to_string(timing_.tolerance.count()) + " ms";
}

void ContractChecks::badHandle(const char *call, const void *handle, HandleState state) {
    Rule rule = state == HandleState::Released ? Rule::ReleasedInstance : Rule::UnknownInstance;
    log_.countOccurrence(rule);
    if (!registry_.firstForHandle(handle, rule)) return;
    std::string detail;
    if (handle == nullptr) {
        detail = "a null instance: the call does nothing (did kvdll_init return null, or was the handle lost?)";
    } else if (state == HandleState::Released) {
        detail = std::string("this instance was released; ") +
                 (std::strcmp(call, "kvdll_release") == 0 ? "releasing it again would free it twice"
                                                          : "a call on it would use freed memory") +
                 ", so the checking module does not forward the call";
    } else {
        detail = "kvdll_init never returned this instance, so the checking module does not forward the call";
    }
    log_.report({rule, call, handle, detail});
}

void ContractChecks::created(const std::shared_ptr<InstanceRecord> &record, const char *parameters) {
    registry_.add(record);
    checkParameters(*record, parameters);
    checkSendContext(*record);
}

void ContractChecks::checkParameters(InstanceRecord &record, const char *parameters) {
    if (parameters == nullptr) return;  // no parameters at all: the default address, as documented
    bool any = false;
    kvdll::ParameterCursor cursor;
    for (kvdll::openParameters(cursor, parameters); kvdll::parameterValid(cursor); kvdll::advanceParameters(cursor)) {
        any = true;
        if (std::strcmp(cursor.name, "address") != 0) {
            if (first(record, Rule::UnknownParameter))
                name(record, Rule::UnknownParameter, "kvdll_init",
                     std::string("the parameter '") + cursor.name +
                         "' is not one the module announces; it reads only " + "'address'" +
                         (strcasecmp(cursor.name, "address") == 0 ? " (names are case-sensitive)" : "") +
                         ", and ignores this one");
            continue;
        }
        int32_t address = kvdll::decimalValue(cursor.value);
        if (address < 0 || address > 99) {
            char field[16];
            std::snprintf(field, sizeof field, "%.2d", address);
            if (first(record, Rule::AddressOutOfRange))
                name(record, Rule::AddressOutOfRange, "kvdll_init",
                     "the address " + std::to_string(address) + " (from '" + cursor.value +
                         "') is outside 0..99: its frames carry the address field '" + std::string(field, 2) +
                         "', which is another camera's or none");
        }
    }
    if (!any)
        if (first(record, Rule::ParametersUnread))
            name(record, Rule::ParametersUnread, "kvdll_init",
                 "the reader found no parameter element in " + quoted(parameters) +
                     ", so the camera has address 1; an element reads <parameter name='address'>5</parameter>");
}

void ContractChecks::checkSendContext(InstanceRecord &record) {
    for (const std::shared_ptr<InstanceRecord> &other : registry_.live()) {
        if (other.get() == &record) continue;
        if (other->hostContext == record.hostContext && other->hostSend == record.hostSend && record.hostSend) {
            if (first(record, Rule::SuspectSendContext))
                name(record, Rule::SuspectSendContext, "kvdll_init",
                     "the sendContext " + pointerText(reinterpret_cast<const void *>(record.hostContext)) +
                         " and the send function are those of the live instance " + pointerText(other->handle) +
                         ": the send function cannot tell the two cameras' frames apart by the context (only by the "
                         "frames' address fields)");
            return;
        }
        if (record.hostContext == reinterpret_cast<intptr_t>(other->handle)) {
            if (first(record, Rule::SuspectSendContext))
                name(record, Rule::SuspectSendContext, "kvdll_init",
                     "the sendContext is the live module instance " + pointerText(other->handle) +
                         ", not a value of the host's: the send function is handed the module's handle");
            return;
        }
    }
}

CallEntry ContractChecks::enter(InstanceRecord &record, const char *call, bool refresh) {
    CallEntry entry{&record, false};
    const uint64_t me = check_platform::currentThreadId();
    uint64_t inside = 0;
    if (record.insideThread.compare_exchange_strong(inside, me, std::memory_order_acquire)) {
        entry.owner = true;
        record.insideCall.store(call, std::memory_order_relaxed);
        record.callTime = CheckClock::now();
        checkRefreshDeadline(record, call, refresh, record.callTime);
        return entry;
    }
    if (inside == me) {
        const char *outer = record.insideCall.load(std::memory_order_relaxed);
        if (first(record, Rule::ReentryFromSend))
            name(record, Rule::ReentryFromSend, call,
                 std::string("called from inside the send function of this instance, during ") + outer +
                     ": the host must return from send before calling the instance again");
    } else {
        const char *other = record.insideCall.load(std::memory_order_relaxed);
        if (first(record, Rule::OverlappingCalls))
            name(record, Rule::OverlappingCalls, call,
                 "thread " + std::to_string(inside) + " is inside " + (other != nullptr ? other : "a call") +
                     " on this instance at the same time: calls on one instance must not overlap");
    }
    return entry;
}

void ContractChecks::leave(const CallEntry &entry) {
    if (!entry.owner) return;
    entry.record->insideCall.store(nullptr, std::memory_order_relaxed);
    entry.record->insideThread.store(0, std::memory_order_release);
}

void ContractChecks::checkRefreshDeadline(InstanceRecord &record, const char *call, bool refresh,
                                          CheckClock::time_point now) {
    if (timing_.interval.count() == 0 || !record.moving()) return;
    const CheckClock::duration sinceMotion = now - record.lastMotionFrame;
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
    if (record.haveRefresh) {
        const CheckClock::duration gap = now - record.lastRefresh;
        const double gapMs = Milliseconds(gap).count();
        {
            std::lock_guard<std::mutex> guard(cadenceLock_);
            gapMinMs_ = gaps_ == 0 || gapMs < gapMinMs_ ? gapMs : gapMinMs_;
            gapMaxMs_ = gaps_ == 0 || gapMs > gapMaxMs_ ? gapMs : gapMaxMs_;
            gapSumMs_ += gapMs;
            ++gaps_;
        }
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
    if (record.insideThread.load(std::memory_order_relaxed) != check_platform::currentThreadId()) return;
    const char *data = reinterpret_cast<const char *>(frame) + 10;
    const bool wasMoving = record.moving();
    bool motion = false;
    const auto is = [data](const char *word) { return std::memcmp(data, word, std::strlen(word)) == 0; };
    const size_t zoomAt = std::strlen(wvcs850::ZOOM_PREFIX);
    const bool zoomData = is(wvcs850::ZOOM_PREFIX) &&
                          (data[zoomAt] == wvcs850::ZOOM_IN || data[zoomAt] == wvcs850::ZOOM_OUT) &&
                          std::memcmp(data + zoomAt + 1, wvcs850::ZOOM_SUFFIX, std::strlen(wvcs850::ZOOM_SUFFIX)) == 0;
    if (is(wvcs850::PAN_TILT_STOP)) {
        record.panTiltMoving = false;
    } else if (is(wvcs850::ZOOM_STOP)) {
        record.zoomMoving = false;
    } else if (is(wvcs850::PAN_TILT_PREFIX)) {
        record.panTiltMoving = motion = true;
    } else if (zoomData) {
        record.zoomMoving = motion = true;
    }
    if (!motion) return;
    std::memcpy(record.motionData, data, 7);
    record.lastMotionFrame = record.callTime;
    if (!wasMoving) record.haveRefresh = false;  // the cadence starts anew with each motion
}

void ContractChecks::sendMissing(InstanceRecord &record, const uint8_t *frame, int32_t length) {
    if (first(record, Rule::SendMissing))
        name(record, Rule::SendMissing, record.insideCall.load(std::memory_order_relaxed),
             "kvdll_init was given no send function, so this " + dataText(frame, length) +
                 " and every later one of this instance go nowhere");
}

void ContractChecks::releasing(InstanceRecord &record) {
    if (!record.moving()) return;
    if (first(record, Rule::ReleasedWhileMoving))
        name(record, Rule::ReleasedWhileMoving, "kvdll_release",
             std::string("the last motion frame it was sent (") + record.motionData +
                 ") left the camera moving, and no stop followed: send move 0 0 0 before kvdll_release");
}

void ContractChecks::unloading(const std::vector<std::shared_ptr<InstanceRecord>> &live) {
    const CheckClock::time_point now = CheckClock::now();
    for (const std::shared_ptr<InstanceRecord> &record : live) {
        if (!record->moving()) continue;
        checkRefreshDeadline(*record, "(unload)", false, now);
        if (first(*record, Rule::UnloadedWhileMoving))
            name(*record, Rule::UnloadedWhileMoving, "(unload)",
                 std::string("the module is unloaded while the instance is live and its last motion frame (") +
                     record->motionData + ") left the camera moving: stop and release every instance first");
    }
}

std::vector<std::string> ContractChecks::summaryLines() {
    if (timing_.interval.count() == 0) return {"refresh cadence: the capability text names no timer interval"};
    std::lock_guard<std::mutex> guard(cadenceLock_);
    if (gaps_ == 0) return {"refresh cadence of moving cameras: no two refreshes seen (" + timerText() + ")"};
    char text[200];
    std::snprintf(text, sizeof text,
                  "refresh cadence of moving cameras: %" PRIu64 " gaps, min %.0f ms, mean %.0f ms, max %.0f ms (%s)",
                  gaps_, gapMinMs_, gapSumMs_ / static_cast<double>(gaps_), gapMaxMs_, timerText().c_str());
    return {text};
}
