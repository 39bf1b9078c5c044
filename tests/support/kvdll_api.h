// The eight entry points as a table of function pointers, so that one test
// body can drive the module however it was bound: linked, or looked up by
// name at run time as a host does.
#pragma once

#include "kvdll.h"

namespace kvdll_test {

struct KvdllApi {
    decltype(&kvdll_init) init;
    decltype(&kvdll_release) release;
    decltype(&kvdll_getModelList) getModelList;
    decltype(&kvdll_getCapabilities) getCapabilities;
    decltype(&kvdll_getIcon) getIcon;
    decltype(&kvdll_execute) execute;
    decltype(&kvdll_movePtz) movePtz;
    decltype(&kvdll_handleEvent) handleEvent;
};

// The entry point names, in the order of the table's fields.
constexpr const char *ENTRY_POINT_NAMES[8] = {
    "kvdll_init",    "kvdll_release", "kvdll_getModelList", "kvdll_getCapabilities",
    "kvdll_getIcon", "kvdll_execute", "kvdll_movePtz",      "kvdll_handleEvent",
};

// Fills the table through lookup(name), which returns the address of the
// named export or null; returns the first name not found, or null.
template <typename Lookup>
const char *bindKvdllApi(KvdllApi &api, Lookup lookup) {
    void *addresses[8];
    for (int i = 0; i < 8; ++i) {
        addresses[i] = lookup(ENTRY_POINT_NAMES[i]);
        if (addresses[i] == nullptr) return ENTRY_POINT_NAMES[i];
    }
    api.init = reinterpret_cast<decltype(api.init)>(addresses[0]);
    api.release = reinterpret_cast<decltype(api.release)>(addresses[1]);
    api.getModelList = reinterpret_cast<decltype(api.getModelList)>(addresses[2]);
    api.getCapabilities = reinterpret_cast<decltype(api.getCapabilities)>(addresses[3]);
    api.getIcon = reinterpret_cast<decltype(api.getIcon)>(addresses[4]);
    api.execute = reinterpret_cast<decltype(api.execute)>(addresses[5]);
    api.movePtz = reinterpret_cast<decltype(api.movePtz)>(addresses[6]);
    api.handleEvent = reinterpret_cast<decltype(api.handleEvent)>(addresses[7]);
    return nullptr;
}

// The entry points this test binary was linked against.
inline KvdllApi linkedKvdllApi() {
    return {kvdll_init,    kvdll_release, kvdll_getModelList, kvdll_getCapabilities,
            kvdll_getIcon, kvdll_execute, kvdll_movePtz,      kvdll_handleEvent};
}

}  // namespace kvdll_test
