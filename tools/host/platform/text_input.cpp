/*
 * Cuts the input's bytes into lines, carrying an unfinished line over from one chunk to the next.
 * A stop returns at once, while an end or a failure first hands out the text gathered so far.
 */
#include "platform/text_input.h"

#include <algorithm>
#include <cstring>

bool TextInput::next(std::string &line) {
    while (true) {
        // Each byte read is looked at once, however long its line.
        if (taken_ < pending_.size()) {
            const char *from = pending_.data() + taken_;
            const size_t left = pending_.size() - taken_;
            const char *newline = static_cast<const char *>(std::memchr(from, '\n', left));
            const size_t piece = newline != nullptr ? static_cast<size_t>(newline - from) : left;
            // Bytes beyond kept_ are dropped, yet taken_ moves past them too, so an overlong line
            // comes out cut and the next starts after its newline.
            line_.append(from, std::min(piece, kept_ - line_.size()));
            taken_ += piece + (newline != nullptr ? 1 : 0);
            if (newline == nullptr) continue;
            line.swap(line_);
            line_.clear();
            return true;
        }
        if (ended_) {
            // A last line without a newline still counts; the call after it finds line_ empty and
            // returns false.
            if (line_.empty()) return false;
            line.swap(line_);
            line_.clear();
            return true;
        }
        uint8_t chunk[4096];
        size_t count = 0;
        switch (input_->read(chunk, sizeof chunk, count, error_)) {
            case ReadStatus::Data:
                pending_.assign(reinterpret_cast<const char *>(chunk), count);
                taken_ = 0;
                break;
            case ReadStatus::Stopped: return false;
            case ReadStatus::End:
            case ReadStatus::Failed: ended_ = true; break;
        }
    }
}
