/*
 * Builds the shared CheckState on the first call that needs it and takes it down at unload.
 * checkState hands out the pointer in ready, and creates the state under the creating lock when
 * there is none. Creation loads the real module, takes the timer interval and the button names
 * from its capability text, opens the log and registers onUnload. onUnload reports on the
 * instances still live, writes the summary and, unless the process is ending, frees the state.
 */
#include "forwarding/check_state.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "platform/check_platform.h"

const char *const NO_MODULE_MODELS[2] = {"the checking module found no real module: it could not start", nullptr};

namespace {

std::atomic<CheckState *> ready{nullptr};
std::mutex creating;

// Defaults to half the interval, so 1000 ms gives 500. A rejected setting fills note, which the
// caller logs later because the log is not open yet.
std::chrono::milliseconds toleranceFor(int intervalMs, std::string &note) {
    const int fallback = intervalMs / 2;
    std::string text = check_platform::environmentText(TOLERANCE_VARIABLE);
    if (text.empty()) return std::chrono::milliseconds(fallback);
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // No digits leave end at the start, and trailing text such as "250ms" leaves it on the "m". A
    // number too large for long comes back as LONG_MAX, which the upper limit refuses.
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 3600000) {
        note = (std::string("ignored ") + TOLERANCE_VARIABLE + "='" + text +
                "': expected milliseconds from 0 to 3600000; the tolerance is " + std::to_string(fallback) + " ms");
        return std::chrono::milliseconds(fallback);
    }
    return std::chrono::milliseconds(value);
}

void onUnload(bool processEnding) {
    CheckState *state = ready.load(std::memory_order_acquire);
    if (state == nullptr) return;
    try {
        // Runs before finish, so that what it reports still reaches the log and the counts.
        state->checks->unloading(state->checks->registry().live(processEnding));
        state->log.finish(state->checks->summaryLines(processEnding), processEnding);
    } catch (...) {}
    // When the process ends on Windows the other threads are gone, perhaps
    // holding a lock of the state's: it is left as it is.
    if (processEnding) return;
    // Cleared before the delete, so that a later call is not handed a freed state.
    ready.store(nullptr, std::memory_order_release);
    delete state;
    // The real module stays loaded: Windows forbids unloading a library while
    // the loader runs DllMain, and the host is done with both.
}

LogPlace logPlace() {
    LogPlace place;
    // A path the host asked for is taken as it is; the folder test below does not apply to it.
    place.askedPath = check_platform::environmentText(LOG_VARIABLE);
    place.toStandardError =
        check_platform::environmentText(STDERR_VARIABLE) != "0" && check_platform::standardErrorIsTheUsers();
    // Never beside the checking module: an installed one lies in a system folder.
    const std::string own = check_platform::ownFolder();
    for (const std::string &folder : check_platform::logFolders()) {
        // equivalent compares the folders themselves, not their spelling, so a link to the
        // module's folder is recognised too. If it fails it returns false, and the folder stays a
        // candidate.
        std::error_code failed;
        if (own.empty() ||
            !std::filesystem::equivalent(std::filesystem::u8path(folder), std::filesystem::u8path(own), failed))
            place.folders.push_back(folder);
    }
    return place;
}

// The identifiers of the buttons a capability text announces:
// <element type='button' id='OK' ...>.
std::vector<std::string> announcedButtons(const char *capabilities) {
    std::vector<std::string> buttons;
    if (capabilities == nullptr) return buttons;
    const std::string text = capabilities;
    for (size_t at = text.find("<element"); at != std::string::npos; at = text.find("<element", at + 1)) {
        // A tag with no '>' runs to the end of the text.
        const std::string tag = text.substr(at, text.find('>', at) - at);
        if (tag.find("type='button'") == std::string::npos && tag.find("type=\"button\"") == std::string::npos)
            continue;
        // The leading space keeps the search from matching the end of a longer attribute name,
        // such as "grid=".
        size_t id = tag.find(" id=");
        if (id == std::string::npos || id + 5 > tag.size()) continue;
        const char quote = tag[id + 4];
        // In " id='OK'" the quote stands at id + 4, the name starts at id + 5 and the closing
        // quote is at id + 7, which leaves 2 characters. The same kind of quote must close it.
        const size_t end = tag.find(quote, id + 5);
        if (end != std::string::npos) buttons.push_back(tag.substr(id + 5, end - id - 5));
    }
    return buttons;
}

CheckState *createState() {
    auto state = std::make_unique<CheckState>();
    state->module = loadRealModule();
    // Stays null when the module has no such entry point; announcedButtons then returns an empty
    // list.
    const char *capabilities =
        state->module.api.getCapabilities != nullptr ? state->module.api.getCapabilities(0) : nullptr;
    const int intervalMs = timerIntervalMs(capabilities);
    std::string toleranceNote;
    RefreshTiming timing{std::chrono::milliseconds(intervalMs), toleranceFor(intervalMs, toleranceNote)};
    if (state->module.error.empty()) {
        state->log.start(logPlace(), "checking the host's calls into " + state->module.path + " (timer interval " +
                                         std::to_string(intervalMs) + " ms, tolerance " +
                                         std::to_string(timing.tolerance.count()) + " ms)");
    } else {
        state->log.start(logPlace(), "no real module: every call returns as the module's would, with nothing to "
                                     "forward");
    }
    // Held back until start has run, so that the note can reach the file as well.
    if (!toleranceNote.empty()) state->log.note(toleranceNote);
    state->checks = std::make_unique<ContractChecks>(state->log, timing, announcedButtons(capabilities));
    if (!state->module.error.empty()) {
        state->log.countOccurrence(Rule::RealModuleMissing);
        state->log.report({Rule::RealModuleMissing, "(load)", nullptr, state->module.error}, true);
        state->missingText = NO_REAL_MODULE + escapedText(state->module.error);
        // Points into missingText, which must not change from here on: kvdll_getModelList gives
        // this array to the host.
        state->missingModels[0] = state->missingText.c_str();
    }
    check_platform::setUnloadHandler(&onUnload);
    return state.release();  // the unload handler reports on it and frees it
}

}  // namespace

CheckState *checkState() noexcept {
    if (CheckState *state = ready.load(std::memory_order_acquire)) return state;
    try {
        std::lock_guard<std::mutex> guard(creating);
        // Looks again under the lock, since another thread may have built the state while this one
        // waited. The mutex already orders that load, so relaxed is enough. If createState throws,
        // ready stays null, the caller gets null and the next call tries again.
        if (ready.load(std::memory_order_relaxed) == nullptr) ready.store(createState(), std::memory_order_release);
    } catch (...) {}
    return ready.load(std::memory_order_acquire);
}
