/*
 * Carries a serial line over TCP, either as a raw stream or as telnet with the com-port option.
 * Opening connects, negotiates the line settings where needed, and only then publishes the link.
 * For a line that is written to, a watcher thread reads what the server sends and replaces a lost
 * link, while writers push their frames out themselves. A line that is read has no watcher, as
 * read serves the socket. Threads share the current link under linkLock_ and the failure text
 * under failureLock_; where both are needed, linkLock_ is taken first.
 */
#include "platform/network_line.h"

#include <algorithm>

#include "common/com_port_negotiation.h"
#include "common/telnet_stream.h"
#include "platform/stop_signal.h"
#include "platform/tcp_connection.h"

namespace {

constexpr auto CONNECT_WAIT = std::chrono::seconds(3);
// A try to make a lost link again, so that the end of a run is not held up
// by one for long.
constexpr auto RECONNECT_WAIT = std::chrono::seconds(1);
// A server that speaks the option answers within a round trip or two.
constexpr auto NEGOTIATION_WAIT = std::chrono::seconds(3);
// A link whose server takes or acknowledges nothing for this long is down.
constexpr auto NO_ACKNOWLEDGEMENT = std::chrono::seconds(3);
// The waits between tries to make the link again: doubled each time.
constexpr auto FIRST_RETRY = std::chrono::milliseconds(250);
// The waits run 250, 500, 1000, 2000, 4000 and then 5000 ms, where they stay until a link is made.
constexpr auto LONGEST_RETRY = std::chrono::milliseconds(5000);
// The longest single sleep or socket wait in the loops here, and so about how late they notice a
// stop or a lost link.
constexpr auto SLICE = std::chrono::milliseconds(20);
constexpr auto QUICK_POLL = std::chrono::milliseconds(2);
// For this long waitUntilSent polls at the quick pace, as an acknowledgement on a near network
// comes within a few milliseconds; after it the slower SLICE saves work.
constexpr auto QUICK_SPELL = std::chrono::milliseconds(50);

std::string seconds(std::chrono::seconds time) { return std::to_string(time.count()) + " s"; }

}  // namespace

// One connection with its telnet state and unsent bytes. It is shared by pointer, so a writer
// still holding a lost link can finish with it after the watcher has put a new one in place;
// nothing unsent moves over to the new link.
struct NetworkLine::Link {
    std::unique_ptr<TcpConnection> connection;
    std::optional<ComPortNegotiation> negotiation;  // rfc2217:// only
    telnet::Reader reader;                          // used by one thread at a time
    std::mutex outLock;
    std::vector<uint8_t> out;  // escaped, not yet taken by the socket
    // Set once, by down(), and never cleared: a new link is a new object.
    std::atomic<bool> dead{false};

    size_t waiting() {
        std::lock_guard<std::mutex> guard(outLock);
        return out.size();
    }
    // Adds all the bytes under one hold of the lock, so a telnet answer from the watcher cannot
    // land inside a frame. Escaping happens here and not in flush, which may therefore cut the
    // buffer at any byte.
    void append(const uint8_t *bytes, size_t length) {
        std::lock_guard<std::mutex> guard(outLock);
        if (negotiation) telnet::appendEscaped(bytes, length, out);
        else out.insert(out.end(), bytes, bytes + length);
    }
    // Sends what waits as far as the socket takes it.
    bool flush(std::string &reason) {
        // Held across the send as well, since writer and watcher both flush: otherwise both could
        // send the same front bytes or mix their order.
        std::lock_guard<std::mutex> guard(outLock);
        while (!out.empty()) {
            size_t sent = 0;
            switch (connection->send(out.data(), out.size(), sent, reason)) {
                case TcpConnection::Io::Done:
                    // The socket may take only part; the rest moves to the front and is offered
                    // again until the socket says Wait.
                    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
                    break;
                case TcpConnection::Io::Wait: return true;
                case TcpConnection::Io::Closed:
                case TcpConnection::Io::Failed: return false;
            }
        }
        return true;
    }
    // Takes what has come: telnet answered, line data appended to data.
    enum class Input { Taken, Closed, Failed };
    // One receive of at most 512 bytes. On a raw link they are all line data; on a telnet link the
    // reader separates data from events, and the negotiation may answer those.
    Input take(std::vector<uint8_t> &data, std::string &reason) {
        uint8_t chunk[512];
        size_t got = 0;
        switch (connection->receive(chunk, sizeof chunk, got, reason)) {
            case TcpConnection::Io::Done: break;
            case TcpConnection::Io::Wait: return Input::Taken;
            case TcpConnection::Io::Closed: reason = "the server closed the connection"; return Input::Closed;
            case TcpConnection::Io::Failed: return Input::Failed;
        }
        if (!negotiation) {
            data.insert(data.end(), chunk, chunk + got);
            return Input::Taken;
        }
        std::vector<telnet::Event> events;
        reader.feed(chunk, got, data, events);
        std::vector<uint8_t> answer;
        for (const telnet::Event &event : events) negotiation->take(event, answer);
        if (answer.empty()) return Input::Taken;
        {
            // Answers are telnet commands already, so they bypass append, whose escaping would
            // turn them into data.
            std::lock_guard<std::mutex> guard(outLock);
            out.insert(out.end(), answer.begin(), answer.end());
        }
        return flush(reason) ? Input::Taken : Input::Failed;
    }
    // One wait for the socket: sends what waits, takes what came. False
    // with the reason when the link is gone.
    bool serve(std::vector<uint8_t> &data, std::string &reason, Input &input) {
        // Writability is asked for only while bytes wait. An idle socket is nearly always
        // writable, so asking each time would end the wait at once and make the loop spin.
        const TcpConnection::Readiness ready = connection->wait(waiting() > 0, SLICE);
        input = Input::Taken;
        if (ready.writable && !flush(reason)) input = Input::Failed;
        else if (ready.readable) input = take(data, reason);
        return input == Input::Taken;
    }
    // Offers the com-port option and waits for the server's confirmations.
    template <typename Stopped>
    bool negotiate(const LineSettings &settings, Stopped stopped, std::vector<uint8_t> &data, std::string &error) {
        // A raw stream has nothing to agree on, so its settings are not sent to the server.
        if (!negotiation) return true;
        {
            std::lock_guard<std::mutex> guard(outLock);
            // Replacing the buffer loses nothing: both callers negotiate before the link becomes
            // current, so no writer has reached it.
            out = negotiation->opening();
        }
        const Clock::time_point deadline = Clock::now() + NEGOTIATION_WAIT;
        Input input = Input::Taken;
        while (negotiation->state() == ComPortNegotiation::State::Waiting) {
            if (stopped()) {
                error = "stopped while setting the line";
                return false;
            }
            if (Clock::now() >= deadline) {
                error = "the server did not confirm " + negotiation->awaited() + " within " +
                        seconds(NEGOTIATION_WAIT) +
                        " (is it a telnet server with the com-port option, RFC 2217? for a raw TCP stream use tcp://)";
                return false;
            }
            // Line data may already arrive between the confirmations; it is gathered in data for
            // the caller.
            if (!serve(data, error, input)) return false;
        }
        if (negotiation->state() == ComPortNegotiation::State::Ready) return true;
        error = "the server refused " + describeLine(settings) + ": " + negotiation->problem();
        return false;
    }
};

// Returns a line that is ready for use, or null with the address and reason in error. Data that
// comes during the negotiation goes to unread_, so the first read hands it out.
std::unique_ptr<NetworkLine> NetworkLine::open(const PortAddress &address, const LineSettings &settings, PortUse use,
                                               bool reconnect, std::string &error) {
    std::unique_ptr<NetworkLine> line(new NetworkLine(address, settings, reconnect));
    std::shared_ptr<Link> link = line->connect(CONNECT_WAIT, error);
    if (!link) {
        error = "cannot use " + address.text + ": " + error;
        return nullptr;
    }
    if (!link->negotiate(
            settings, [] { return stop_signal::requested(); }, line->unread_, error)) {
        error = "cannot use " + address.text + ": " + error;
        return nullptr;
    }
    line->link_ = link;
    line->links_ = 1;
    // Started last, when link_ is set, because the watcher uses it at once. A reading line must
    // not have one: its read uses the telnet reader, which one thread at a time may use.
    if (use == PortUse::Write) line->watcher_ = std::thread(&NetworkLine::watch, line.get());
    return line;
}

NetworkLine::NetworkLine(const PortAddress &address, const LineSettings &settings, bool reconnect)
    : address_(address), name_(address.text), settings_(settings), reconnect_(reconnect) {}

NetworkLine::~NetworkLine() {
    // The watcher looks at quit_ between slices, but a connection try under way is finished first,
    // so the join can last that long.
    quit_ = true;
    if (watcher_.joinable()) watcher_.join();
}

// Gives a link that is connected but not negotiated, and does not make it current; the caller does
// both.
std::shared_ptr<NetworkLine::Link> NetworkLine::connect(std::chrono::milliseconds wait, std::string &error) const {
    std::unique_ptr<TcpConnection> connection = TcpConnection::connect(address_.host, address_.port, wait, error);
    if (!connection) return nullptr;
    auto link = std::make_shared<Link>();
    link->connection = std::move(connection);
    if (address_.kind == PortAddress::Kind::Rfc2217) link->negotiation.emplace(settings_);
    return link;
}

std::shared_ptr<NetworkLine::Link> NetworkLine::current() const {
    std::lock_guard<std::mutex> guard(linkLock_);
    return link_;
}

// Takes a link out of use. A late report about a link already replaced is ignored, and of several
// reports about one link the first gives the reason. The reason is stored before the state
// changes, so whoever sees the new state finds it.
void NetworkLine::down(const std::shared_ptr<Link> &link, const std::string &reason) {
    std::lock_guard<std::mutex> guard(linkLock_);
    if (link != link_ || link->dead.exchange(true) || state_ != PortState::Up) return;
    {
        std::lock_guard<std::mutex> failure(failureLock_);
        failure_ = reason;
    }
    state_ = reconnect_ ? PortState::Reconnecting : PortState::Failed;
}

// Ends the line for good, even where reconnecting is on; a reason already given for a failed line
// is kept.
void NetworkLine::fail(const std::string &reason) {
    std::lock_guard<std::mutex> guard(failureLock_);
    if (state_ == PortState::Failed) return;
    failure_ = reason;
    state_ = PortState::Failed;
}

std::string NetworkLine::failure() const {
    std::lock_guard<std::mutex> guard(failureLock_);
    return failure_;
}

// What the server sends to a line that is written to (its line's data, its
// notifications) is read as it comes, so that a reset or a close is seen at
// once, also while nothing is written; and a link that went down is made
// again here.
void NetworkLine::watch() {
    std::vector<uint8_t> ignored;
    auto retry = FIRST_RETRY;
    while (!quit_ && state_ != PortState::Failed) {
        if (state_ == PortState::Up) {
            const std::shared_ptr<Link> link = current();
            std::string reason;
            Link::Input input = Link::Input::Taken;
            if (!link->serve(ignored, reason, input)) down(link, reason);
            ignored.clear();
            continue;
        }
        // Sleeps in slices, so that the destructor need not wait out a retry of up to 5 s.
        for (const Clock::time_point until = Clock::now() + retry; !quit_ && Clock::now() < until;)
            std::this_thread::sleep_for(SLICE);
        retry = std::min(retry * 2, LONGEST_RETRY);
        std::string error;
        std::shared_ptr<Link> link = connect(RECONNECT_WAIT, error);
        if (!link || !link->negotiate(
                         settings_, [this] { return quit_.load(); }, ignored, error))
            continue;
        ignored.clear();
        std::lock_guard<std::mutex> guard(linkLock_);
        // Connecting took time without the lock, so the line may have been ended meanwhile; the
        // new link is then dropped and closed.
        if (quit_ || state_ != PortState::Reconnecting) return;
        link_ = link;
        ++links_;
        state_ = PortState::Up;
        retry = FIRST_RETRY;
    }
}

NetworkLine::Clock::time_point NetworkLine::closingDeadline() { return closingWait_.deadline(); }

// Outside closing and a requested stop there is no such limit, and only NO_ACKNOWLEDGEMENT bounds
// a wait.
bool NetworkLine::pastClosingWait() {
    return (closing_ || stop_signal::requested()) && Clock::now() >= closingDeadline();
}

void NetworkLine::setClosingWait(std::chrono::milliseconds wait) { closingWait_.set(wait); }

void NetworkLine::beginClosing() {
    closing_ = true;
    closingDeadline();
}

// Tells a waiting loop to give up. Any change in the number of waiting bytes counts as progress
// and restarts the clock: if it falls to 200 at 2 s and stays there, the link is down at 5 s. That
// may lead to a reconnect, whereas running past the closing wait fails the line finally.
bool NetworkLine::stuck(const std::shared_ptr<Link> &link, Progress &progress, size_t waiting, const char *nothing) {
    if (progress.last != waiting) {
        progress.last = waiting;
        progress.since = Clock::now();
    }
    if (Clock::now() - progress.since >= NO_ACKNOWLEDGEMENT) {
        down(link, std::string("the server ") + nothing + " for " + seconds(NO_ACKNOWLEDGEMENT));
        return true;
    }
    if (!pastClosingWait()) return false;
    fail(std::to_string(waiting) + " bytes written were still waiting to go out after " + closingWait_.text());
    return true;
}

bool NetworkLine::write(const uint8_t *bytes, size_t length) {
    if (state_ != PortState::Up) return false;
    // Once a stop is requested, a frame not yet begun is dropped.
    if (!closing_ && stop_signal::requested()) return false;
    const std::shared_ptr<Link> link = current();
    link->append(bytes, length);
    Progress progress;
    std::string reason;
    // Tests the link as well as the state, since the state can be Up again with another link that
    // does not hold these bytes.
    while (state_ == PortState::Up && !link->dead) {
        if (!link->flush(reason)) {
            down(link, reason);
            return false;
        }
        const size_t waiting = link->waiting();
        // True means the system has taken the bytes, not that the server has them; waitUntilSent
        // tells more.
        if (waiting == 0) return true;
        if (stuck(link, progress, waiting, "took nothing")) return false;
        link->connection->wait(true, SLICE);
    }
    return false;
}

bool NetworkLine::waitUntilSent(size_t keep) {
    const Clock::time_point started = Clock::now();
    const std::shared_ptr<Link> link = current();
    Progress progress;
    while (state_ == PortState::Up && !link->dead) {
        const std::optional<size_t> waiting = link->connection->unacknowledged();
        // Where the system cannot tell, this returns true at once, so true is no proof of delivery
        // there.
        if (!waiting || *waiting <= keep) return true;
        if (stuck(link, progress, *waiting, "acknowledged nothing")) return false;
        std::this_thread::sleep_for(Clock::now() - started < QUICK_SPELL ? QUICK_POLL : SLICE);
    }
    return false;
}

// Waits until both the link's own buffer and the unacknowledged bytes are gone, or the closing
// deadline passes. It sends nothing itself, relying on the watcher to flush, and leaves the state
// alone when time runs out.
bool NetworkLine::drain() {
    const Clock::time_point deadline = closingDeadline();
    const std::shared_ptr<Link> link = current();
    while (state_ == PortState::Up && !link->dead) {
        const std::optional<size_t> waiting = link->connection->unacknowledged();
        if (link->waiting() == 0 && (!waiting || *waiting == 0)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(QUICK_POLL);
    }
    return false;
}

ReadStatus NetworkLine::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    count = 0;
    const std::shared_ptr<Link> link = current();
    // Bytes left from an earlier call are given before the socket is touched: with 300 unread and
    // a size of 256, this call gives 256 and the next 44.
    while (unread_.empty()) {
        if (stop_signal::requested()) return ReadStatus::Stopped;
        Link::Input input = Link::Input::Taken;
        std::string reason;
        link->serve(unread_, reason, input);
        // What came with the close is read first.
        if (input != Link::Input::Taken && !unread_.empty()) break;
        if (input == Link::Input::Closed) return ReadStatus::End;
        if (input == Link::Input::Failed) {
            error = reason;
            return ReadStatus::Failed;
        }
    }
    count = std::min(size, unread_.size());
    std::copy(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count));
    return ReadStatus::Data;
}
