#include "platform/standard_streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/stop_signal.h"

namespace {

std::atomic<bool> outputFailed{false};
std::mutex outputLock;

}  // namespace

bool writeStandardOutput(const std::string &text) {
    std::lock_guard<std::mutex> guard(outputLock);
    if (outputFailed.load()) return false;
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 &&
                   std::ferror(stdout) == 0;
    if (written) return true;
    int error = errno;
    outputFailed.store(true);
    if (!readerHasGone(error))
        std::fprintf(stderr, "kvhost: writing to standard output failed: %s\n",
                     error != 0 ? std::strerror(error) : "unknown error");
    stop_signal::request();
    return false;
}

bool standardOutputFailed() { return outputFailed.load(); }

void writeStandardError(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
