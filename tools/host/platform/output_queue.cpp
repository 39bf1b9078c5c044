/*
 * Holds text for a slow reader within a byte limit, dropping the oldest entries when it is
 * exceeded and counting their lines. Entries are pushed at the back and taken in batches from the
 * front; bytes_ must follow each change to the entries. The count of dropped lines is reported
 * once and then starts again at zero.
 */
#include "platform/output_queue.h"

#include <algorithm>

namespace {

// A text's lines: its line breaks, and an unfinished last line.
unsigned long long linesOf(const std::string &text) {
    // "a\nb" counts as two lines, "a\n" as one and an empty text as none.
    const auto breaks = static_cast<unsigned long long>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

void OutputQueue::push(std::string text) { add(std::move(text), false); }

// A new screen makes the waiting ones worthless, so they are removed without counting as dropped.
void OutputQueue::pushScreen(std::string text) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!entry->screen) {
            ++entry;
            continue;
        }
        bytes_ -= entry->text.size();
        entry = entries_.erase(entry);
    }
    add(std::move(text), true);
}

void OutputQueue::add(std::string text, bool screen) {
    if (text.empty()) return;
    bytes_ += text.size();
    entries_.push_back({std::move(text), screen});
    // The newest entry stays even if it alone is over the limit.
    while (bytes_ > capacity_ && entries_.size() > 1) {
        dropped_ += linesOf(entries_.front().text);
        bytes_ -= entries_.front().text.size();
        entries_.pop_front();
    }
}

std::string OutputQueue::take(size_t batchBytes) {
    if (entries_.empty()) {
        if (dropped_ == 0) return {};
        std::string count = droppedNotice(dropped_);
        dropped_ = 0;
        return count;
    }
    std::string batch;
    // Entries are never split, so a first one larger than batchBytes is taken whole.
    while (!entries_.empty() && (batch.empty() || batch.size() + entries_.front().text.size() <= batchBytes)) {
        batch += entries_.front().text;
        bytes_ -= entries_.front().text.size();
        entries_.pop_front();
    }
    return batch;
}

std::string OutputQueue::giveUp() {
    for (const Entry &entry : entries_)
        if (!entry.screen) dropped_ += linesOf(entry.text);
    entries_.clear();
    bytes_ = 0;
    std::string notice = dropped_ == 0 ? std::string() : droppedNotice(dropped_);
    dropped_ = 0;
    return notice;
}

std::string OutputQueue::droppedNotice(unsigned long long lines) const {
    return "kvhost: " + what_ + " fell behind: " + groupedCount(lines) +
           (lines == 1 ? " line dropped\n" : " lines dropped\n");
}

std::string groupedCount(unsigned long long count) {
    std::string digits = std::to_string(count);
    // Works from the right, so inserted commas do not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}
