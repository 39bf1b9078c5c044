// The dead-man rule of the panel: a motion started from a page lasts only
// while some page keeps saying so. Each moving camera holds a lease that a
// heartbeat or a new move renews; a lease that runs out is handed back once,
// so that the camera gets exactly one stop from the server.
#pragma once

#include <chrono>
#include <map>
#include <vector>

class MotionLeases {
public:
    using Clock = std::chrono::steady_clock;

    explicit MotionLeases(Clock::duration length) : length_(length) {}

    // After a move: a camera now moving holds a fresh lease, one at rest none.
    void moved(int address, bool moving, Clock::time_point now);
    // True when the camera held a lease, which now runs from now; a heartbeat
    // never starts a motion the server has already stopped.
    bool renew(int address, Clock::time_point now);
    // The cameras whose lease ran out before now; their leases are gone.
    std::vector<int> expire(Clock::time_point now);
    void clear() { deadlines_.clear(); }
    bool holds(int address) const { return deadlines_.count(address) != 0; }
    Clock::duration length() const { return length_; }

private:
    Clock::duration length_;
    std::map<int, Clock::time_point> deadlines_;
};
