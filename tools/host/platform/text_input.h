// Text read one line at a time (standard input, for `run -`) without
// blocking a stop request: the wait for input ends when stop is requested.
#pragma once

#include <memory>
#include <string>

#include "platform/byte_input.h"

class TextInput {
public:
    explicit TextInput(std::unique_ptr<ByteInput> input) : input_(std::move(input)) {}
    // False at the end of input, on a read error, or when stopped. A
    // carriage return before the newline is kept, as the script reader
    // takes it for blank space.
    bool next(std::string &line);
    // The system's reason when reading failed; empty otherwise.
    const std::string &error() const { return error_; }

private:
    std::unique_ptr<ByteInput> input_;
    std::string buffer_;
    std::string error_;
    bool ended_ = false;
};
