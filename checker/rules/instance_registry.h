// The instances kvdll_init returned and that are not released yet, the
// addresses of the latest releases (to tell a released handle from one that
// never was), which rules were already named for a handle that is not live,
// and who sends for each live instance. Every operation takes constant time,
// however many instances live or were seen.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rules/instance_record.h"

enum class HandleState { Live, Released, Unknown };

// Past this many releases the oldest released address is forgotten: a call
// with it is then named as a handle that is not live, released long ago or
// never returned.
constexpr size_t RELEASES_REMEMBERED = 65536;

// What a new instance shares with a live one.
struct SenderMatch {
    const void *sameSender = nullptr;       // a live instance with the same sendContext and send function
    const void *contextIsHandle = nullptr;  // the live instance whose handle is the new sendContext
};

class InstanceRegistry {
public:
    std::shared_ptr<InstanceRecord> find(const void *handle, HandleState &state);
    SenderMatch add(const std::shared_ptr<InstanceRecord> &record);
    // Takes the record out and remembers the handle as released.
    std::shared_ptr<InstanceRecord> remove(const void *handle);
    // True the first time the rule is broken with this handle while it is not live.
    bool firstForHandle(const void *handle, Rule rule);
    // Empty when tryOnly and the lock is taken (the process is ending, and
    // the thread that took it may be gone).
    std::vector<std::shared_ptr<InstanceRecord>> live(bool tryOnly = false);

private:
    struct SenderKey {
        intptr_t context;
        SendCallback send;
        bool operator==(const SenderKey &other) const { return context == other.context && send == other.send; }
    };
    struct SenderHash {
        size_t operator()(const SenderKey &key) const {
            return std::hash<intptr_t>()(key.context) ^
                   (std::hash<const void *>()(reinterpret_cast<const void *>(key.send)) << 1);
        }
    };

    std::mutex lock_;
    std::unordered_map<const void *, std::shared_ptr<InstanceRecord>> live_;
    std::unordered_map<SenderKey, std::unordered_set<const void *>, SenderHash> senders_;
    std::unordered_map<const void *, uint64_t> released_;  // the handle and the number of its release
    std::deque<std::pair<const void *, uint64_t>> releaseOrder_;
    uint64_t releases_ = 0;
    std::unordered_map<const void *, uint32_t> named_;  // rules named for a handle that is not live, one bit each
};
