// The far end of a line on a pty: takes what a 9600 baud line would have
// carried by now and no more (960 bytes/s), byte by byte as a wire brings
// them (a bucket of two bytes), and notes when each frame was whole.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tool_run.h"

constexpr double LINE_BYTES_PER_SECOND = 960;  // 9600 baud, 10 bits a byte
constexpr auto FRAME_TIME = std::chrono::microseconds(18750);

class SlowReader {
public:
    explicit SlowReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~SlowReader() { join(); }
    // Once the line has hung up (the tool has gone) or time is up; bytes and
    // frames are whole after it.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // The frames so far, while the reader runs.
    std::vector<TimedFrame> framesSoFar() const {
        std::lock_guard<std::mutex> guard(lock_);
        return frames;
    }
    std::string bytes;
    std::vector<TimedFrame> frames;
    // For each frame, the time the machine kept the reader from its next
    // look at the line while the frame came: by so much its arrival may be
    // later than a wire's.
    std::vector<Clock::duration> delayed;

private:
    static constexpr double BUCKET_BYTES = 2;
    // From one sign of life of the reader to the next (a look at the line,
    // its wait of a millisecond, a read) when nothing holds it up.
    static constexpr auto ROUND = 2ms;
    void run() {
        const auto deadline = Clock::now() + 60s;
        double allowance = BUCKET_BYTES;
        // Bytes were left waiting at the last read: a wire keeps carrying
        // them while this thread is not scheduled, so that time is not lost;
        // only an idle line saves up no more than the bucket.
        bool backlog = false;
        auto last = Clock::now();
        Clock::duration delay{};
        auto alive = last;
        const auto noteDelay = [&](Clock::time_point now) {
            delay += std::max(Clock::duration(0), now - alive - ROUND);
            alive = now;
        };
        while (Clock::now() < deadline) {
            const auto now = Clock::now();
            noteDelay(now);
            allowance += LINE_BYTES_PER_SECOND * std::chrono::duration<double>(now - last).count();
            if (!backlog) allowance = std::min(allowance, BUCKET_BYTES);
            last = now;
            if (allowance < 1) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            pollfd watch{fd_, POLLIN, 0};
            if (poll(&watch, 1, 1) <= 0) {
                backlog = false;
                continue;
            }
            char chunk[KVDLL_FRAME_SIZE];
            ssize_t got = read(fd_, chunk, std::min(sizeof chunk, static_cast<size_t>(allowance)));
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return;  // the tool closed its end
            allowance -= static_cast<double>(got);
            backlog = poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0;
            const auto arrived = Clock::now();
            noteDelay(arrived);
            std::lock_guard<std::mutex> guard(lock_);
            bytes.append(chunk, static_cast<size_t>(got));
            while (bytes.size() >= (frames.size() + 1) * KVDLL_FRAME_SIZE) {
                frames.push_back({bytes.substr(frames.size() * KVDLL_FRAME_SIZE, KVDLL_FRAME_SIZE), arrived});
                delayed.push_back(delay);
                delay = {};
            }
        }
    }
    int fd_;
    mutable std::mutex lock_;
    std::thread thread_;
};

// A camera's address as its frames carry it: "01".
inline std::string addressField(int camera) {
    char text[3];
    std::snprintf(text, sizeof text, "%02d", camera);
    return text;
}

// The last frame on the line for the camera, or empty.
inline std::string lastFrameOf(const std::vector<TimedFrame> &frames, int camera) {
    auto last = std::find_if(frames.rbegin(), frames.rend(), [&](const TimedFrame &frame) {
        return frame.bytes.compare(3, 2, addressField(camera)) == 0;
    });
    return last == frames.rend() ? std::string() : last->bytes;
}

// Reads the tool's standard output (so that it never blocks) until the
// frames on the line satisfy done, or time is up.
template <typename Done>
bool waitForLine(const SlowReader &reader, ChildProcess &tool, std::chrono::milliseconds timeout, Done done) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (!done(reader.framesSoFar())) {
        if (Clock::now() >= deadline) return false;
        tool.readLine(line, 10ms);
    }
    return true;
}
