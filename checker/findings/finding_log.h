// Where findings go: one log file and the watcher's output (standard error,
// the debugger's output on Windows). Nothing here runs on a thread of its
// own. A finding that can precede a crash is written at once, before the
// call goes on to the real module; the others wait until the call has
// returned, so that writing them delays no frame. Each rule names at most
// FINDINGS_NAMED_PER_RULE findings and counts the rest. At unload the
// summary of every rule is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "findings/rules.h"

constexpr uint64_t FINDINGS_NAMED_PER_RULE = 100;

struct Finding {
    Rule rule;
    const char *call;      // "kvdll_movePtz", or "(unload)"
    const void *instance;  // the instance's address as the host passed it
    std::string detail;    // what was seen and what the contract asks
};

// Where the log goes: the path the host asked for (empty: none asked), and
// the folders to try otherwise, in order.
struct LogPlace {
    std::string askedPath;
    std::vector<std::string> folders;
    bool toStandardError = true;
};

class FindingLog {
public:
    ~FindingLog();
    // Opens the log and writes its first line: the file opened, or why none.
    void start(const LogPlace &place, const std::string &firstLine);
    // True while the rule may still name findings.
    bool roomFor(Rule rule) const { return findings_[static_cast<size_t>(rule)].load() < FINDINGS_NAMED_PER_RULE; }
    // A finding (already checked to be the first of its rule for the
    // instance); urgent ones are written before this returns.
    void report(const Finding &finding, bool urgent);
    // Every breach of a rule, also those a finding already named.
    void countOccurrence(Rule rule) { occurrences_[static_cast<size_t>(rule)].fetch_add(1); }
    // A line that is not a finding, written at once.
    void note(const std::string &text);
    // Writes the findings that waited for the end of a call.
    void flush() {
        if (waiting_.load(std::memory_order_acquire)) flushWaiting(false);
    }
    // Writes what waits and the summary; the extra lines come before the counts.
    void finish(const std::vector<std::string> &summaryLines, bool processEnding);

private:
    void flushWaiting(bool processEnding);
    void write(const std::string &line);

    std::string logPath_;
    intptr_t file_ = -1;
    bool toStandardError_ = true;
    std::atomic<bool> fileFailed_{false};
    std::mutex waitingLock_;
    std::vector<std::string> waitingLines_;
    std::atomic<bool> waiting_{false};
    std::atomic<uint64_t> findings_[RULE_COUNT] = {};
    std::atomic<uint64_t> occurrences_[RULE_COUNT] = {};
};

// The text with control characters (and DEL) shown as \xNN, so that a line
// stays one line.
std::string escapedText(const std::string &text);
