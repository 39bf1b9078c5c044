// Where findings go. The control path only formats a line and queues it
// under a short lock; a background thread writes the queue to the log file
// and to the watcher's output (standard error, or the debugger's output on
// Windows), so that nothing here delays a frame. At unload the queue is
// written out, followed by the summary of every rule.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "findings/rules.h"

struct Finding {
    Rule rule;
    const char *call;      // "kvdll_movePtz", or "(unload)"
    const void *instance;  // the instance's address as the host passed it
    std::string detail;    // what was seen and what the contract asks
};

class FindingLog {
public:
    // logPath empty: no file, only the watcher's output.
    void start(const std::string &logPath);
    // A finding (already checked to be the first of its rule for the instance).
    void report(const Finding &finding);
    // Every breach of a rule, also those a finding already named.
    void countOccurrence(Rule rule) { occurrences_[static_cast<size_t>(rule)].fetch_add(1); }
    // A line that is not a finding (the start, the summary).
    void note(const std::string &text);
    // Writes the queue and the summary; the extra lines come before the counts.
    void finish(const std::vector<std::string> &summaryLines, bool processEnding);

    std::string logPath() const { return logPath_; }

private:
    static void writerMain(void *self);
    void queueLine(std::string line);
    void writeLines(const std::vector<std::string> &lines);

    std::string logPath_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::string> queue_;
    bool quit_ = false;
    bool writerRunning_ = false;
    std::atomic<uint64_t> findings_[RULE_COUNT] = {};
    std::atomic<uint64_t> occurrences_[RULE_COUNT] = {};
};
