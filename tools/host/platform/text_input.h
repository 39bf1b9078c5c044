// Reads text lines from a descriptor (standard input) without blocking a stop
// request: the wait for input ends when stop is requested.
#pragma once

#include <string>

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // False at the end of input, on a read error, or when stopped.
    bool next(std::string &line);
    // The system's reason when reading failed; empty otherwise.
    const std::string &error() const { return error_; }

private:
    int fd_;
    std::string buffer_;
    std::string error_;
    bool ended_ = false;
};
