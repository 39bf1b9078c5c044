// Text read one line at a time (standard input, for `run -`) without
// blocking a stop request: the wait for input ends when stop is requested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_input.h"

class TextInput {
public:
    // A line longer than longest bytes comes cut to longest + 1 bytes (so
    // that its length shows), the rest of it read and dropped.
    explicit TextInput(std::unique_ptr<ByteInput> input, size_t longest = SIZE_MAX)
        : input_(std::move(input)), kept_(longest == SIZE_MAX ? longest : longest + 1) {}
    // False at the end of input, on a read error, or when stopped. A
    // carriage return before the newline is kept, as the script reader
    // takes it for blank space.
    bool next(std::string &line);
    // The system's reason when reading failed; empty otherwise.
    const std::string &error() const { return error_; }

private:
    std::unique_ptr<ByteInput> input_;
    size_t kept_;          // of a line, at most
    std::string line_;     // the line so far
    std::string pending_;  // read and not yet taken, from taken_ on
    size_t taken_ = 0;
    std::string error_;
    bool ended_ = false;
};
