/*
 * Builds the one checking state on the first checkState() call, gives the same pointer to later
 * callers, and reports on it and frees it at unload. createState() loads the real module, starts
 * the log, derives the refresh timing and hands both log and timing to the checks. The atomic
 * pointer is set only after all this, so a caller sees either null or a complete state.
 */
#include "forwarding/check_state.h"

#include <atomic>
#include <mutex>

#include "platform/check_platform.h"

namespace {

std::atomic<CheckState *> ready{nullptr};
std::mutex creating;

// Half the interval is the default, so 500 ms gives a tolerance of 250 ms. A rejected value is
// noted in the log, which createState() starts beforehand.
std::chrono::milliseconds toleranceFor(int intervalMs, FindingLog &log) {
    const int fallback = intervalMs / 2;
    std::string text = check_platform::environmentText(TOLERANCE_VARIABLE);
    if (text.empty()) return std::chrono::milliseconds(fallback);
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "200ms" leaves end at the 'm' and
    // falls back. A number too large for long comes back as LONG_MAX and fails the upper bound.
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 3600000) {
        log.note(std::string("ignored ") + TOLERANCE_VARIABLE + "='" + text +
                 "': expected milliseconds from 0 to 3600000; the tolerance is " + std::to_string(fallback) + " ms");
        return std::chrono::milliseconds(fallback);
    }
    return std::chrono::milliseconds(value);
}

void onUnload(bool processEnding) {
    CheckState *state = ready.load(std::memory_order_acquire);
    if (state == nullptr) return;
    try {
        // Instances still moving add their findings here, before finish() is given the summary.
        state->checks->unloading(state->checks->registry().live());
        state->log.finish(state->checks->summaryLines(), processEnding);
    } catch (...) {}
    // When the process ends on Windows the other threads are gone, perhaps
    // holding a lock of the state's: it is left as it is.
    if (processEnding) return;
    ready.store(nullptr, std::memory_order_release);
    delete state;
    // The real module stays loaded: Windows forbids unloading a library while
    // the loader runs DllMain, and the host is done with both.
}

CheckState *createState() {
    auto state = std::make_unique<CheckState>();
    state->module = loadRealModule();
    std::string logPath = check_platform::environmentText(LOG_VARIABLE);
    if (logPath.empty()) logPath = check_platform::ownFolder() + check_platform::PATH_SEPARATOR + LOG_FILE_NAME;
    state->log.start(logPath);
    // When no module was loaded the api table is empty, and the interval of 0 turns the refresh
    // checks off.
    const int intervalMs =
        state->module.api.getCapabilities != nullptr ? timerIntervalMs(state->module.api.getCapabilities(0)) : 0;
    RefreshTiming timing{std::chrono::milliseconds(intervalMs), toleranceFor(intervalMs, state->log)};
    state->checks = std::make_unique<ContractChecks>(state->log, timing);
    if (state->module.error.empty()) {
        state->log.note("checking the host's calls into " + state->module.path + " (timer interval " +
                        std::to_string(intervalMs) + " ms, tolerance " + std::to_string(timing.tolerance.count()) +
                        " ms); findings also go to " + logPath);
    } else {
        state->log.countOccurrence(Rule::RealModuleMissing);
        state->log.report({Rule::RealModuleMissing, "(load)", nullptr, state->module.error});
    }
    check_platform::setUnloadHandler(&onUnload);
    return state.release();  // the unload handler reports on it and frees it
}

}  // namespace

CheckState *checkState() noexcept {
    if (CheckState *state = ready.load(std::memory_order_acquire)) return state;
    try {
        std::lock_guard<std::mutex> guard(creating);
        // The second look, under the lock, keeps two first callers from building two states. If
        // createState() throws, ready stays null and the next call tries again.
        if (ready.load(std::memory_order_relaxed) == nullptr) ready.store(createState(), std::memory_order_release);
    } catch (...) {}
    return ready.load(std::memory_order_acquire);
}
