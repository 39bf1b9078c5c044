#include "rules/instance_registry.h"

namespace {
// Released addresses are forgotten in one go past this many (a host that
// creates and releases without end would otherwise grow the set); a handle
// used after that is then named as unknown rather than released.
constexpr size_t RELEASED_REMEMBERED = 4096;
}  // namespace

std::shared_ptr<InstanceRecord> InstanceRegistry::find(const void *handle, HandleState &state) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = live_.find(handle);
    if (found != live_.end()) {
        state = HandleState::Live;
        return found->second;
    }
    state = released_.count(handle) != 0 ? HandleState::Released : HandleState::Unknown;
    return nullptr;
}

void InstanceRegistry::add(const std::shared_ptr<InstanceRecord> &record) {
    std::lock_guard<std::mutex> guard(lock_);
    // The allocator may hand out a released address again: it is live now.
    released_.erase(record->handle);
    for (auto it = named_.begin(); it != named_.end();) it = it->first == record->handle ? named_.erase(it) : ++it;
    live_[record->handle] = record;
}

std::shared_ptr<InstanceRecord> InstanceRegistry::remove(const void *handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = live_.find(handle);
    if (found == live_.end()) return nullptr;
    std::shared_ptr<InstanceRecord> record = std::move(found->second);
    live_.erase(found);
    if (released_.size() >= RELEASED_REMEMBERED) released_.clear();
    released_.insert(handle);
    return record;
}

bool InstanceRegistry::firstForHandle(const void *handle, Rule rule) {
    std::lock_guard<std::mutex> guard(lock_);
    return named_.insert({handle, rule}).second;
}

std::vector<std::shared_ptr<InstanceRecord>> InstanceRegistry::live() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<InstanceRecord>> records;
    for (auto &entry : live_) records.push_back(entry.second);
    return records;
}
