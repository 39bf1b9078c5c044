#include "platform/text_input.h"

bool TextInput::next(std::string &line) {
    while (true) {
        size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return true;
        }
        if (ended_) {
            if (buffer_.empty()) return false;
            line.swap(buffer_);
            buffer_.clear();
            return true;
        }
        uint8_t chunk[4096];
        size_t count = 0;
        switch (input_->read(chunk, sizeof chunk, count, error_)) {
            case ReadStatus::Data: buffer_.append(reinterpret_cast<const char *>(chunk), count); break;
            case ReadStatus::Stopped: return false;
            case ReadStatus::End:
            case ReadStatus::Failed: ended_ = true; break;
        }
    }
}
