/*
 * Collects lines from the calling threads and has one background thread write them out. report and
 * note queue a line under lock_; writerMain swaps out the whole queue and writes it with the lock
 * free, so callers do not wait for the output. start comes first, as it sets the path and starts
 * the writer, and finish last, as it stops the writer and adds the counts.
 */
#include "findings/finding_log.h"

#include <cinttypes>
#include <cstdio>

#include "platform/check_platform.h"

namespace {
constexpr const char PREFIX[] = "wvcs850-check: ";

std::string addressText(const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    return text;
}
}  // namespace

void FindingLog::start(const std::string &logPath) {
    logPath_ = logPath;
    std::lock_guard<std::mutex> guard(lock_);
    // While writerRunning_ is false, lines stay queued until finish writes them.
    writerRunning_ = check_platform::startBackground(&FindingLog::writerMain, this);
}

void FindingLog::report(const Finding &finding) {
    findings_[static_cast<size_t>(finding.rule)].fetch_add(1);
    std::string line = check_platform::utcTimeStamp() + " " + PREFIX + ruleName(finding.rule) + " in " + finding.call +
                       " on instance " + addressText(finding.instance) + ", thread " +
                       std::to_string(check_platform::currentThreadId()) + ": " + finding.detail;
    queueLine(std::move(line));
}

void FindingLog::note(const std::string &text) { queueLine(check_platform::utcTimeStamp() + " " + PREFIX + text); }

void FindingLog::queueLine(std::string line) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void FindingLog::writerMain(void *self) {
    auto *log = static_cast<FindingLog *>(self);
    std::unique_lock<std::mutex> guard(log->lock_);
    for (;;) {
        // The condition is tested under the lock before sleeping, so a line queued while the
        // writer was busy is found even though its notification reached nobody.
        log->wake_.wait(guard, [log] { return log->quit_ || !log->queue_.empty(); });
        if (log->queue_.empty()) return;  // quit, with everything written
        std::vector<std::string> lines;
        lines.swap(log->queue_);
        guard.unlock();
        log->writeLines(lines);
        guard.lock();
    }
}

void FindingLog::writeLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        check_platform::writeWatcherLine(line);
        text += line + "\n";
    }
    // The file gets the batch in one append, the watcher line by line.
    if (!logPath_.empty()) check_platform::appendToFile(logPath_, text);
}

void FindingLog::finish(const std::vector<std::string> &summaryLines, bool processEnding) {
    std::vector<std::string> summary = {std::string(PREFIX) + "summary at unload"};
    for (const std::string &line : summaryLines) summary.push_back(std::string(PREFIX) + "  " + line);
    for (size_t i = 0; i < RULE_COUNT; ++i) {
        uint64_t found = findings_[i].load(), seen = occurrences_[i].load();
        // 2 findings with 5 occurrences read "2 findings, 5 times in all"; equal counts drop the
        // second part.
        summary.push_back(std::string(PREFIX) + "  " + ruleName(static_cast<Rule>(i)) + ": " + std::to_string(found) +
                          (found == 1 ? " finding" : " findings") +
                          (seen > found ? ", " + std::to_string(seen) + " times in all" : ""));
    }
    // When the process is ending on Windows the writer is gone, possibly with
    // the lock held: then the lines are taken only when the lock is free.
    std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
    if (processEnding) {
        if (!guard.try_lock()) return;
    } else {
        guard.lock();
    }
    quit_ = true;
    bool wasRunning = writerRunning_;
    writerRunning_ = false;
    // The writer needs the lock to see quit_ and empty the queue, so waiting for it with the lock
    // held would never end.
    guard.unlock();
    wake_.notify_all();
    if (wasRunning) check_platform::waitForBackground(processEnding);
    guard.lock();
    std::vector<std::string> rest;
    // Picks up lines the writer did not take, such as all of them when it never started.
    rest.swap(queue_);
    guard.unlock();
    for (std::string &line : summary) rest.push_back(std::move(line));
    writeLines(rest);
}
