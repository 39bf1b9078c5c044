// The eight entry points of a driver module as one table of function
// pointers. A host binds it by name at run time (dlsym, GetProcAddress); a
// program linked against the module can fill it from the linked functions.
// The tool, the tests and the benchmarks all drive the module through it.
#pragma once

#include <string>
#include <vector>

#include "kvdll.h"

// Every entry point once: the table's field and the exported name.
#define KVDLL_API_ENTRIES(ENTRY)                  \
    ENTRY(init, kvdll_init)                       \
    ENTRY(release, kvdll_release)                 \
    ENTRY(getModelList, kvdll_getModelList)       \
    ENTRY(getCapabilities, kvdll_getCapabilities) \
    ENTRY(getIcon, kvdll_getIcon)                 \
    ENTRY(execute, kvdll_execute)                 \
    ENTRY(movePtz, kvdll_movePtz)                 \
    ENTRY(handleEvent, kvdll_handleEvent)

struct KvdllApi {
// The arguments are names, a member's and a function's: no expression to
// put in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define KVDLL_API_FIELD(field, name) decltype(&name) field = nullptr;
    KVDLL_API_ENTRIES(KVDLL_API_FIELD)
#undef KVDLL_API_FIELD
};

// The exported names, in the order of the table's fields.
constexpr const char *KVDLL_EXPORT_NAMES[] = {
#define KVDLL_API_NAME(field, name) #name,
    KVDLL_API_ENTRIES(KVDLL_API_NAME)
#undef KVDLL_API_NAME
};

// Fills the table through lookup(name), which returns the address of the
// named export or null. Returns the names that were not found, in order.
template <typename Lookup>
std::vector<std::string> bindKvdllApi(KvdllApi &api, Lookup lookup) {
    std::vector<std::string> missing;
#define KVDLL_API_BIND(field, name)                                   \
    api.field = reinterpret_cast<decltype(api.field)>(lookup(#name)); \
    if (api.field == nullptr) missing.emplace_back(#name);
    KVDLL_API_ENTRIES(KVDLL_API_BIND)
#undef KVDLL_API_BIND
    return missing;
}

// The entry points this program was linked against.
inline KvdllApi linkedKvdllApi() {
    KvdllApi api;
#define KVDLL_API_LINKED(field, name) api.field = name;
    KVDLL_API_ENTRIES(KVDLL_API_LINKED)
#undef KVDLL_API_LINKED
    return api;
}
