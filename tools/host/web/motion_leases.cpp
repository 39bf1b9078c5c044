/*
 * Keeps one deadline per moving camera: a move sets it, a stop drops it, a renewal pushes it back,
 * and expire removes and returns those that have passed.
 */
#include "web/motion_leases.h"

void MotionLeases::moved(int address, bool moving, Clock::time_point now) {
    if (moving) deadlines_[address] = now + length_;
    else deadlines_.erase(address);
}

bool MotionLeases::renew(int address, Clock::time_point now) {
    auto lease = deadlines_.find(address);
    // A late heartbeat cannot bring an expired lease back; only another move can.
    if (lease == deadlines_.end()) return false;
    lease->second = now + length_;
    return true;
}

std::vector<int> MotionLeases::expire(Clock::time_point now) {
    std::vector<int> expired;
    for (auto lease = deadlines_.begin(); lease != deadlines_.end();) {
        if (lease->second <= now) {
            expired.push_back(lease->first);
            lease = deadlines_.erase(lease);
        } else {
            ++lease;
        }
    }
    return expired;
}
