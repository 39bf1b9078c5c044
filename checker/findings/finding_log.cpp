/*
 * Turns findings and notes into stamped lines and sends them to the watcher's output and, when one
 * could be opened, to a log file. start comes first, because it chooses the outputs for the lines
 * that follow. report either writes a line at once or queues it under waitingLock_, and
 * flushWaiting empties that queue once the call is over. finish empties it a last time, then
 * prints the counters that report and countOccurrence have been raising.
 */
#include "findings/finding_log.h"

#include <cinttypes>
#include <cstdio>

#include "platform/check_platform.h"

namespace {
constexpr const char PREFIX[] = "wvcs850-check: ";
constexpr const char LOG_FILE_NAME[] = "wvcs850-check.log";

// 32 characters hold "0x", the 16 digits of a 64-bit address and the terminator. A null pointer
// gives "0x0".
std::string addressText(const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    return text;
}
}  // namespace

std::string escapedText(const std::string &text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, fall below
        // 0x20 and be escaped. As unsigned it passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

FindingLog::~FindingLog() {
    if (file_ != check_platform::NO_FILE) check_platform::closeLogFile(file_);
}

void FindingLog::start(const LogPlace &place, const std::string &firstLine) {
    toStandardError_ = place.toStandardError;
    const std::string stamped = check_platform::utcTimeStamp() + " " + PREFIX + escapedText(firstLine);
    std::vector<std::string> candidates;
    if (!place.askedPath.empty()) candidates.push_back(place.askedPath);
    for (const std::string &folder : place.folders)
        candidates.push_back(folder + check_platform::PATH_SEPARATOR + LOG_FILE_NAME);
    // Each piece begins with "; ", so the whole can be appended to the first line. A log opened as
    // second choice thus tells why the first was passed over.
    std::string failures;
    for (const std::string &path : candidates) {
        std::string error;
        intptr_t file = check_platform::openLogFile(path, error);
        // The first line tells an unwritable file (a full disk, /dev/full)
        // from one that takes the lines.
        if (file != check_platform::NO_FILE &&
            !check_platform::writeLogFile(file, stamped + "; this log is " + path + failures + "\n", error)) {
            // The file opened but refused the line. Closing it here keeps the handle from leaking,
            // and NO_FILE sends the loop on to the next candidate with the write's error.
            check_platform::closeLogFile(file);
            file = check_platform::NO_FILE;
        }
        if (file != check_platform::NO_FILE) {
            file_ = file;
            logPath_ = path;
            check_platform::writeWatcherLine(escapedText(stamped + "; findings also go to " + path + failures),
                                             toStandardError_);
            return;
        }
        failures += "; cannot write " + path + ": " + error;
    }
    check_platform::writeWatcherLine(escapedText(stamped + "; no log file could be opened" + failures),
                                     toStandardError_);
}

void FindingLog::write(const std::string &line) {
    // Escaped before the newline is added below, which would otherwise be shown as \x0A.
    const std::string shown = escapedText(line);
    check_platform::writeWatcherLine(shown, toStandardError_);
    if (file_ == check_platform::NO_FILE) return;
    std::string error;
    // exchange returns the old value, so one thread alone announces the failure, even when several
    // fail together.
    if (!check_platform::writeLogFile(file_, shown + "\n", error) && !fileFailed_.exchange(true))
        check_platform::writeWatcherLine(check_platform::utcTimeStamp() + " " + PREFIX + "writing the log " +
                                             escapedText(logPath_) + " failed: " + error +
                                             "; findings from here on go only here",
                                         toStandardError_);
}

void FindingLog::report(const Finding &finding, bool urgent) {
    // Counted before the line is written or queued, so roomFor and the summary include findings
    // that still wait.
    findings_[static_cast<size_t>(finding.rule)].fetch_add(1);
    std::string line = check_platform::utcTimeStamp() + " " + PREFIX + ruleName(finding.rule) + " in " + finding.call +
                       " on instance " + addressText(finding.instance) + ", thread " +
                       std::to_string(check_platform::currentThreadId()) + ": " + finding.detail;
    if (urgent) {
        write(line);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(waitingLock_);
        waitingLines_.push_back(std::move(line));
    }
    // Set after the line is queued. If another thread empties the queue in between, the flag stays
    // true over an empty queue, which costs one idle flush but loses no line.
    waiting_.store(true, std::memory_order_release);
}

void FindingLog::note(const std::string &text) { write(check_platform::utcTimeStamp() + " " + PREFIX + text); }

void FindingLog::flushWaiting(bool processEnding) {
    std::vector<std::string> lines;
    {
        const std::unique_lock<std::mutex> guard = check_platform::lockUnlessEnding(waitingLock_, processEnding);
        // Without the lock the queue may be half changed by its holder, so its lines are left
        // unwritten.
        if (!guard.owns_lock()) return;
        // The swap keeps the lock short: the slow writing below happens without it, and other
        // threads can go on queueing.
        lines.swap(waitingLines_);
        waiting_.store(false, std::memory_order_relaxed);
    }
    for (const std::string &line : lines) write(line);
}

void FindingLog::finish(const std::vector<std::string> &summaryLines, bool processEnding) {
    flushWaiting(processEnding);
    write(std::string(PREFIX) + "summary at unload");
    for (const std::string &line : summaryLines) write(std::string(PREFIX) + "  " + line);
    for (size_t i = 0; i < RULE_COUNT; ++i) {
        // With 1 finding and 4 occurrences the line ends "1 finding, 4 times in all"; with 1 and 1
        // it ends "1 finding".
        uint64_t found = findings_[i].load(), seen = occurrences_[i].load();
        write(std::string(PREFIX) + "  " + ruleName(static_cast<Rule>(i)) + ": " + std::to_string(found) +
              (found == 1 ? " finding" : " findings") +
              (seen > found ? ", " + std::to_string(seen) + " times in all" : "") +
              (found >= FINDINGS_NAMED_PER_RULE
                   ? " (no more than " + std::to_string(FINDINGS_NAMED_PER_RULE) + " are named)"
                   : ""));
    }
}
