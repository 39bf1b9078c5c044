// What waits to be written to one standard stream, in the order written and
// bounded in size: when the reader falls behind, the oldest texts are dropped
// and their lines counted, and the count is said once the reader has caught
// up. A screen that a newer one replaces is dropped without being counted.
// No locks and no I/O: standard_streams.cpp guards it and writes it out.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class OutputQueue {
public:
    // what names the stream in the count ("the log").
    OutputQueue(size_t capacityBytes, std::string what) : capacity_(capacityBytes), what_(std::move(what)) {}

    // Queued after everything waiting; the newest text is always kept.
    void push(std::string text);
    // As push, and any screen still waiting is dropped: only the newest is
    // worth drawing.
    void pushScreen(std::string text);

    // What to write next: the waiting texts in order, at most about
    // batchBytes of them; once nothing waits, the count of the lines dropped
    // since it was last said; else nothing.
    std::string take(size_t batchBytes);
    // True when take() has nothing to give.
    bool idle() const { return entries_.empty() && dropped_ == 0; }
    // At the end, for a reader that never caught up: empties the queue and
    // says how many lines it lost, those dropped and those still waiting (a
    // screen waiting is no line of the log); empty when none.
    std::string giveUp();
    size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string text;
        bool screen;
    };
    void add(std::string text, bool screen);
    std::string droppedNotice(unsigned long long lines) const;
    size_t capacity_;
    std::string what_;
    std::deque<Entry> entries_;
    size_t bytes_ = 0;
    unsigned long long dropped_ = 0;  // lines
};

// "1,234": a count as the tool's messages show it.
std::string groupedCount(unsigned long long count);
