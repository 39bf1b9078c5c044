// The instances kvdll_init returned and that are not released yet, the
// addresses of those released (to tell a released handle from one that never
// was), and which rules were already named for a handle that is not live.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rules/instance_record.h"

enum class HandleState { Live, Released, Unknown };

class InstanceRegistry {
public:
    std::shared_ptr<InstanceRecord> find(const void *handle, HandleState &state);
    void add(const std::shared_ptr<InstanceRecord> &record);
    // Takes the record out and remembers the handle as released.
    std::shared_ptr<InstanceRecord> remove(const void *handle);
    // True the first time the rule is broken with this handle while it is not live.
    bool firstForHandle(const void *handle, Rule rule);
    std::vector<std::shared_ptr<InstanceRecord>> live();

private:
    std::mutex lock_;
    std::unordered_map<const void *, std::shared_ptr<InstanceRecord>> live_;
    std::unordered_set<const void *> released_;
    std::set<std::pair<const void *, Rule>> named_;
};
