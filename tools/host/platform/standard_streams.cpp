#include "platform/standard_streams.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/output_queue.h"
#include "platform/stop_signal.h"
#include "platform/stream_write.h"

namespace {

// About fifty seconds of a full line's log; messages are fewer.
constexpr size_t OUTPUT_QUEUE_BYTES = size_t{256} * 1024;
constexpr size_t ERROR_QUEUE_BYTES = size_t{64} * 1024;
constexpr size_t BATCH_BYTES = size_t{64} * 1024;
// A stop request comes from a signal handler, which cannot wake a condition
// variable: a wait for the writer looks for it this often.
constexpr auto STOP_POLL = std::chrono::milliseconds(20);

// One stream's queue and the thread that writes it out. The lock guards the
// queue and the flags only: it is never held across a write, so whoever
// queues a text waits at most for another to queue theirs.
class QueuedStream {
public:
    QueuedStream(StandardStream stream, size_t capacity, std::string what)
        : stream_(stream), queue_(capacity, std::move(what)) {}

    bool push(std::string text, bool screen) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (failed_) return false;
            if (screen) queue_.pushScreen(std::move(text));
            else queue_.push(std::move(text));
            startWriter();
        }
        work_.notify_one();
        return true;
    }

    // Until nothing waits and nothing is being written, the stream failed,
    // the deadline passed or (when asked) a stop is requested.
    bool waitUntilWritten(std::chrono::steady_clock::time_point deadline, bool untilStop) {
        std::unique_lock<std::mutex> guard(lock_);
        while (!failed_ && (writing_ || !queue_.idle())) {
            if (untilStop && stop_signal::requested()) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            written_.wait_for(guard, STOP_POLL);
        }
        return !failed_;
    }

    bool failed() const {
        std::lock_guard<std::mutex> guard(lock_);
        return failed_;
    }

private:
    void startWriter() {
        if (started_) return;
        started_ = true;
        // Never joined: at the end it may be stuck in a write to a reader
        // that has stalled, and the process ends around it.
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        while (true) {
            work_.wait(guard, [this] { return !queue_.idle(); });
            std::string batch = queue_.take(BATCH_BYTES);
            writing_ = true;
            guard.unlock();
            const StreamWrite result = writeWhole(stream_, batch);
            guard.lock();
            if (!result.written) {
                fail(guard, result);
                return;
            }
            writing_ = false;
            written_.notify_all();
        }
    }

    // The message is queued before the failure shows, so that the end, which
    // looks for the failure, drains standard error after the message; the
    // stop comes last, so that the run it ends sees the failure.
    void fail(std::unique_lock<std::mutex> &guard, const StreamWrite &result) {
        const bool output = stream_ == StandardStream::Output;
        guard.unlock();
        if (output && !result.readerGone)
            writeStandardError("kvhost: writing to standard output failed: " + result.reason + "\n");
        guard.lock();
        failed_ = true;
        writing_ = false;
        guard.unlock();
        written_.notify_all();
        if (output) stop_signal::request();
    }

    const StandardStream stream_;
    mutable std::mutex lock_;
    std::condition_variable work_;     // for the writer: something to write
    std::condition_variable written_;  // for waiters: a write has ended
    OutputQueue queue_;
    bool started_ = false;
    bool writing_ = false;
    bool failed_ = false;
};

// Made once and never destroyed: no static destructor may wait for a
// writer, nor take its queue from under it.
QueuedStream &output() {
    static QueuedStream *stream = new QueuedStream(StandardStream::Output, OUTPUT_QUEUE_BYTES, "the log");
    return *stream;
}

QueuedStream &errors() {
    static QueuedStream *stream = new QueuedStream(StandardStream::Error, ERROR_QUEUE_BYTES, "standard error");
    return *stream;
}

}  // namespace

bool writeStandardOutput(const std::string &text) { return output().push(text, false); }

bool writeScreen(const std::string &text) { return output().push(text, true); }

bool standardOutputFailed() { return output().failed(); }

bool flushStandardOutput() { return output().waitUntilWritten(std::chrono::steady_clock::time_point::max(), true); }

void writeStandardError(const std::string &text) { errors().push(text, false); }

void drainStandardStreams(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    output().waitUntilWritten(deadline, false);
    errors().waitUntilWritten(deadline, false);
}
