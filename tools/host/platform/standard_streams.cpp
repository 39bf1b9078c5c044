#include "platform/standard_streams.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/output_queue.h"
#include "platform/stop_signal.h"
#include "platform/stream_write.h"

namespace {

// About fifty seconds of a full line's log; messages are fewer.
constexpr size_t OUTPUT_QUEUE_BYTES = size_t{256} * 1024;
constexpr size_t ERROR_QUEUE_BYTES = size_t{64} * 1024;
// One write to a pipe of at most this many bytes lands whole, never cut by
// the other stream's writes into the same pipe; and a message that must go
// first never waits behind more than one such write.
constexpr size_t BATCH_BYTES = 4096;
// A pipe holds no more than about this much that its reader has not read, so
// that what must go first is not queued behind a pipe's worth of log.
constexpr size_t PIPE_ROOM = 4096;
constexpr auto HOLD_BACK_POLL = std::chrono::milliseconds(5);
// A stop request comes from a signal handler, which cannot wake a condition
// variable: a wait for the writer looks for it this often.
constexpr auto STOP_POLL = std::chrono::milliseconds(20);
// What the end must say (lines lost, cameras that may still move) gets this
// long of its own, after the last writes' bound.
constexpr auto LAST_WORD = std::chrono::seconds(1);

// Texts that must go first, queued on standard error and not yet written.
std::atomic<int> urgentWaiting{0};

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

    // Ahead of everything waiting, and never dropped.
    void pushUrgent(std::string text) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (failed_ || text.empty()) return;
            urgent_.push_back(std::move(text));
            ++urgentWaiting;
            startWriter();
        }
        work_.notify_one();
    }

    // At the end: nothing more that waits is written but what must go first;
    // what the reader lost, said as a notice, or empty. A stream that failed
    // has said so already.
    std::string giveUp() {
        std::lock_guard<std::mutex> guard(lock_);
        sealed_ = true;
        const std::string lost = queue_.giveUp();
        return failed_ ? std::string() : lost;
    }

    // Until nothing waits and nothing is being written, the stream failed,
    // the deadline passed or (when asked) a stop is requested.
    bool waitUntilWritten(std::chrono::steady_clock::time_point deadline, bool untilStop) {
        std::unique_lock<std::mutex> guard(lock_);
        while (!failed_ && (writing_ || !urgent_.empty() || (!sealed_ && !queue_.idle()))) {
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
            work_.wait(guard, [this] { return !urgent_.empty() || (!sealed_ && !queue_.idle()); });
            const bool urgent = !urgent_.empty();
            if (!urgent && holdBack(guard)) {
                work_.wait_for(guard, HOLD_BACK_POLL);
                continue;
            }
            std::string batch;
            if (urgent) {
                batch = std::move(urgent_.front());
                urgent_.pop_front();
            } else {
                batch = queue_.take(BATCH_BYTES);
            }
            writing_ = true;
            guard.unlock();
            const StreamWrite result = writeWhole(stream_, batch);
            if (urgent) --urgentWaiting;
            guard.lock();
            if (!result.written) {
                fail(guard, result);
                return;
            }
            writing_ = false;
            written_.notify_all();
        }
    }

    // Whether the next text of the queue waits a while: its pipe holds as
    // much as its reader should have to read first, or it shares its pipe
    // with standard error, which has a text that must go first. Looked at
    // without the lock.
    bool holdBack(std::unique_lock<std::mutex> &guard) const {
        guard.unlock();
        const bool hold = unreadInPipe(stream_) >= PIPE_ROOM ||
                          (stream_ == StandardStream::Output && urgentWaiting.load() > 0 && streamsShareOnePipe());
        guard.lock();
        return hold;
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
    std::deque<std::string> urgent_;
    bool sealed_ = false;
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

void writeStandardErrorFirst(const std::string &text) { errors().pushUrgent(text); }

void drainStandardStreams(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    output().waitUntilWritten(deadline, false);
    errors().waitUntilWritten(deadline, false);
    // What the readers did not take is said, ahead of what still waits.
    const std::string logLost = output().giveUp();
    const std::string errorsLost = errors().giveUp();
    writeStandardErrorFirst(logLost);
    writeStandardErrorFirst(errorsLost);
    errors().waitUntilWritten(std::chrono::steady_clock::now() + LAST_WORD, false);
}
