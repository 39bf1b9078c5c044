#include "platform/network_line.h"

#include "platform/stop_signal.h"

namespace {

constexpr auto CONNECT_WAIT = std::chrono::seconds(3);
// A server that speaks the option answers within a round trip or two.
constexpr auto NEGOTIATION_WAIT = std::chrono::seconds(3);
// A link whose server takes or acknowledges nothing for this long is dead.
constexpr auto NO_ACKNOWLEDGEMENT = std::chrono::seconds(3);
constexpr auto SLICE = std::chrono::milliseconds(20);
constexpr auto QUICK_POLL = std::chrono::milliseconds(2);
constexpr auto QUICK_SPELL = std::chrono::milliseconds(50);

std::string seconds(std::chrono::seconds time) { return std::to_string(time.count()) + " s"; }

}  // namespace

std::unique_ptr<NetworkLine> NetworkLine::open(const PortAddress &address, const LineSettings &settings, PortUse use,
                                               std::string &error) {
    std::unique_ptr<TcpConnection> connection = TcpConnection::connect(address.host, address.port, CONNECT_WAIT, error);
    if (!connection) {
        error = "cannot use " + address.text + ": " + error;
        return nullptr;
    }
    std::unique_ptr<NetworkLine> line(new NetworkLine(std::move(connection), address, settings));
    if (!line->negotiate(error)) {
        error = "cannot use " + address.text + ": " + error;
        return nullptr;
    }
    if (use == PortUse::Write) line->watcher_ = std::thread(&NetworkLine::watch, line.get());
    return line;
}

NetworkLine::NetworkLine(std::unique_ptr<TcpConnection> connection, const PortAddress &address,
                         const LineSettings &settings)
    : connection_(std::move(connection)), name_(address.text), settings_(settings) {
    if (address.kind == PortAddress::Kind::Rfc2217) negotiation_.emplace(settings);
}

NetworkLine::~NetworkLine() {
    quit_ = true;
    if (watcher_.joinable()) watcher_.join();
}

bool NetworkLine::negotiate(std::string &error) {
    if (!negotiation_) return true;
    {
        std::lock_guard<std::mutex> guard(outLock_);
        out_ = negotiation_->opening();
    }
    const Clock::time_point deadline = Clock::now() + NEGOTIATION_WAIT;
    std::string reason;
    while (negotiation_->state() == ComPortNegotiation::State::Waiting) {
        if (stop_signal::requested()) {
            error = "stopped while setting the line";
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "the server did not confirm " + negotiation_->awaited() + " within " + seconds(NEGOTIATION_WAIT) +
                    " (is it a telnet server with the com-port option, RFC 2217? for a raw TCP stream use tcp://)";
            return false;
        }
        const TcpConnection::Readiness ready = connection_->wait(outputWaiting(), SLICE);
        if ((ready.writable && !flush(reason)) || (ready.readable && takeInput(unread_, reason) != Input::Taken)) {
            error = reason;
            return false;
        }
    }
    if (negotiation_->state() == ComPortNegotiation::State::Refused) {
        error = "the server refused " + describeLine(settings_) + ": " + negotiation_->problem();
        return false;
    }
    return true;
}

bool NetworkLine::outputWaiting() {
    std::lock_guard<std::mutex> guard(outLock_);
    return !out_.empty();
}

bool NetworkLine::flush(std::string &reason) {
    std::lock_guard<std::mutex> guard(outLock_);
    while (!out_.empty()) {
        size_t sent = 0;
        switch (connection_->send(out_.data(), out_.size(), sent, reason)) {
            case TcpConnection::Io::Done:
                out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent));
                break;
            case TcpConnection::Io::Wait: return true;
            case TcpConnection::Io::Closed:
            case TcpConnection::Io::Failed: return false;
        }
    }
    return true;
}

NetworkLine::Input NetworkLine::takeInput(std::vector<uint8_t> &data, std::string &reason) {
    uint8_t chunk[512];
    size_t got = 0;
    switch (connection_->receive(chunk, sizeof chunk, got, reason)) {
        case TcpConnection::Io::Done: break;
        case TcpConnection::Io::Wait: return Input::Taken;
        case TcpConnection::Io::Closed: reason = "the server closed the connection"; return Input::Closed;
        case TcpConnection::Io::Failed: return Input::Failed;
    }
    if (!negotiation_) {
        data.insert(data.end(), chunk, chunk + got);
        return Input::Taken;
    }
    std::vector<telnet::Event> events;
    reader_.feed(chunk, got, data, events);
    std::vector<uint8_t> answer;
    for (const telnet::Event &event : events) negotiation_->take(event, answer);
    if (answer.empty()) return Input::Taken;
    {
        std::lock_guard<std::mutex> guard(outLock_);
        out_.insert(out_.end(), answer.begin(), answer.end());
    }
    return flush(reason) ? Input::Taken : Input::Failed;
}

// What the server sends to a line that is written to (its line's data, its
// notifications) is read as it comes, so that a reset or a close is seen
// at once, also while nothing is written.
void NetworkLine::watch() {
    std::vector<uint8_t> ignored;
    std::string reason;
    while (!quit_ && !failed_) {
        const TcpConnection::Readiness ready = connection_->wait(outputWaiting(), SLICE);
        if ((ready.writable && !flush(reason)) || (ready.readable && takeInput(ignored, reason) != Input::Taken)) {
            fail(reason);
            return;
        }
        ignored.clear();
    }
}

void NetworkLine::fail(const std::string &reason) {
    std::lock_guard<std::mutex> guard(failureLock_);
    if (failed_) return;
    failure_ = reason;
    failed_ = true;
}

std::string NetworkLine::failure() const {
    std::lock_guard<std::mutex> guard(failureLock_);
    return failure_;
}

NetworkLine::Clock::time_point NetworkLine::closingDeadline() {
    std::lock_guard<std::mutex> guard(deadlineLock_);
    if (!deadline_) deadline_ = Clock::now() + closingWait_;
    return *deadline_;
}

bool NetworkLine::pastClosingWait() {
    return (closing_ || stop_signal::requested()) && Clock::now() >= closingDeadline();
}

void NetworkLine::setClosingWait(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> guard(deadlineLock_);
    closingWait_ = wait;
}

std::string NetworkLine::closingWaitText() const {
    std::lock_guard<std::mutex> guard(deadlineLock_);
    const long long ms = closingWait_.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

void NetworkLine::beginClosing() {
    closing_ = true;
    closingDeadline();
}

bool NetworkLine::write(const uint8_t *bytes, size_t length) {
    if (failed_) return false;
    // Once a stop is requested, a frame not yet begun is dropped.
    if (!closing_ && stop_signal::requested()) return false;
    std::string reason;
    {
        std::lock_guard<std::mutex> guard(outLock_);
        if (negotiation_) telnet::appendEscaped(bytes, length, out_);
        else out_.insert(out_.end(), bytes, bytes + length);
    }
    Progress progress;
    while (!failed_) {
        if (!flush(reason)) {
            fail(reason);
            return false;
        }
        size_t waiting = 0;
        {
            std::lock_guard<std::mutex> guard(outLock_);
            waiting = out_.size();
        }
        if (waiting == 0) return true;
        if (stuck(progress, waiting, "took nothing")) return false;
        connection_->wait(true, SLICE);
    }
    return false;
}

bool NetworkLine::stuck(Progress &progress, size_t waiting, const char *nothing) {
    if (progress.last != waiting) {
        progress.last = waiting;
        progress.since = Clock::now();
    }
    if (Clock::now() - progress.since >= NO_ACKNOWLEDGEMENT) {
        fail(std::string("the server ") + nothing + " for " + seconds(NO_ACKNOWLEDGEMENT));
        return true;
    }
    if (!pastClosingWait()) return false;
    fail(std::to_string(waiting) + " bytes written were still waiting to go out after " + closingWaitText());
    return true;
}

bool NetworkLine::waitUntilSent(size_t keep) {
    const Clock::time_point started = Clock::now();
    Progress progress;
    while (!failed_) {
        const std::optional<size_t> waiting = connection_->unacknowledged();
        if (!waiting || *waiting <= keep) return true;
        if (stuck(progress, *waiting, "acknowledged nothing")) return false;
        std::this_thread::sleep_for(Clock::now() - started < QUICK_SPELL ? QUICK_POLL : SLICE);
    }
    return false;
}

bool NetworkLine::drain() {
    if (failed_) return false;
    const Clock::time_point deadline = closingDeadline();
    while (!failed_) {
        const std::optional<size_t> waiting = connection_->unacknowledged();
        if (!outputWaiting() && (!waiting || *waiting == 0)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(QUICK_POLL);
    }
    return false;
}

ReadStatus NetworkLine::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    count = 0;
    while (unread_.empty()) {
        if (stop_signal::requested()) return ReadStatus::Stopped;
        const TcpConnection::Readiness ready = connection_->wait(outputWaiting(), SLICE);
        std::string reason;
        if (ready.writable && !flush(reason)) {
            error = reason;
            return ReadStatus::Failed;
        }
        const Input input = ready.readable ? takeInput(unread_, reason) : Input::Taken;
        // What came with the close is read first.
        if (input != Input::Taken && !unread_.empty()) break;
        if (input == Input::Closed) return ReadStatus::End;
        if (input == Input::Failed) {
            error = reason;
            return ReadStatus::Failed;
        }
    }
    count = std::min(size, unread_.size());
    std::copy(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count));
    return ReadStatus::Data;
}
