#include "rules/instance_registry.h"

#include "platform/check_platform.h"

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

SenderMatch InstanceRegistry::add(const std::shared_ptr<InstanceRecord> &record) {
    std::lock_guard<std::mutex> guard(lock_);
    // The allocator may hand out a released address again: it is live now.
    released_.erase(record->handle);
    named_.erase(record->handle);
    SenderMatch match;
    auto context = live_.find(reinterpret_cast<const void *>(record->hostContext));
    if (context != live_.end()) match.contextIsHandle = context->first;
    std::unordered_set<const void *> &sharing = senders_[{record->hostContext, record->hostSend}];
    if (!sharing.empty()) match.sameSender = *sharing.begin();
    sharing.insert(record->handle);
    live_[record->handle] = record;
    return match;
}

std::shared_ptr<InstanceRecord> InstanceRegistry::remove(const void *handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = live_.find(handle);
    if (found == live_.end()) return nullptr;
    std::shared_ptr<InstanceRecord> record = std::move(found->second);
    live_.erase(found);
    auto sharing = senders_.find({record->hostContext, record->hostSend});
    if (sharing != senders_.end()) {
        sharing->second.erase(handle);
        if (sharing->second.empty()) senders_.erase(sharing);
    }
    if (releaseOrder_.size() >= RELEASES_REMEMBERED) {
        auto oldest = releaseOrder_.front();
        releaseOrder_.pop_front();
        auto remembered = released_.find(oldest.first);
        if (remembered != released_.end() && remembered->second == oldest.second) released_.erase(remembered);
    }
    released_[handle] = ++releases_;
    releaseOrder_.emplace_back(handle, releases_);
    return record;
}

bool InstanceRegistry::firstForHandle(const void *handle, Rule rule) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t bit = 1u << static_cast<unsigned>(rule);
    uint32_t &named = named_[handle];
    const bool first = (named & bit) == 0;
    named |= bit;
    return first;
}

std::vector<std::shared_ptr<InstanceRecord>> InstanceRegistry::live(bool tryOnly) {
    const std::unique_lock<std::mutex> guard = check_platform::lockUnlessEnding(lock_, tryOnly);
    std::vector<std::shared_ptr<InstanceRecord>> records;
    if (!guard.owns_lock()) return records;
    records.reserve(live_.size());
    for (auto &entry : live_) records.push_back(entry.second);
    return records;
}
