/*
 * kvdll_api.h - the module's eight entry points as one table of function
 * pointers, for a host that loads the module at run time and binds them by
 * name (dlsym, GetProcAddress). C and C++.
 *
 *   KvdllApi api;
 *   if (kvdll_bindApi(&api, lookup, library) != 0) ... not a driver module
 *   DriverInstance *camera = api.init(context, 0, parameters, send, 0);
 *
 * where lookup(library, "kvdll_init") returns the named export's address or
 * null. C++ hosts also get bindKvdllApi, which names what is missing, and
 * linkedKvdllApi, the table of a program linked against the module.
 */
#ifndef KVDLL_API_H
#define KVDLL_API_H

#include <string.h>

#include "kvdll.h"

/* Every entry point once: the table's field and the exported name. */
#define KVDLL_API_ENTRIES(ENTRY)                  \
    ENTRY(init, kvdll_init)                       \
    ENTRY(release, kvdll_release)                 \
    ENTRY(getModelList, kvdll_getModelList)       \
    ENTRY(getCapabilities, kvdll_getCapabilities) \
    ENTRY(getIcon, kvdll_getIcon)                 \
    ENTRY(execute, kvdll_execute)                 \
    ENTRY(movePtz, kvdll_movePtz)                 \
    ENTRY(handleEvent, kvdll_handleEvent)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvdllApi {
    DriverInstance *(KVDLL_CALL *init)(intptr_t sendContext, intptr_t hostValue2, const char *parameters,
                                       SendCallback send, intptr_t hostValue5);
    void(KVDLL_CALL *release)(DriverInstance *instance);
    const char *const *(KVDLL_CALL *getModelList)(intptr_t hostValue);
    const char *(KVDLL_CALL *getCapabilities)(intptr_t hostValue);
    const void *(KVDLL_CALL *getIcon)(intptr_t hostValue1, int32_t hostValue2, intptr_t hostValue3);
    int32_t(KVDLL_CALL *execute)(DriverInstance *instance, int32_t code, int32_t argument);
    int32_t(KVDLL_CALL *movePtz)(DriverInstance *instance, int32_t pan, int32_t tilt, int32_t zoom);
    void(KVDLL_CALL *handleEvent)(DriverInstance *instance, const char *identifier, const char *action);
} KvdllApi;

#define KVDLL_API_ENTRY_COUNT 8

/* The exported names, in the order of the table's fields. */
static const char *const KVDLL_EXPORT_NAMES[KVDLL_API_ENTRY_COUNT] = {
#define KVDLL_API_NAME(field, name) #name,
    KVDLL_API_ENTRIES(KVDLL_API_NAME)
#undef KVDLL_API_NAME
};

/* The address of the named export, or null. */
typedef void *(*KvdllLookup)(void *context, const char *name);

/* Fills every field of the table through lookup(context, name), in the order
 * of KVDLL_EXPORT_NAMES; a name lookup does not find leaves its field null.
 * Returns the number of names not found: 0 for a driver module. */
static inline int kvdll_bindApi(KvdllApi *api, KvdllLookup lookup, void *context) {
    int missing = 0;
    void *address;
/* A data pointer to a function pointer as dlsym's own documentation does it:
 * the platforms the module runs on keep both in the same bytes. */
#define KVDLL_API_BIND(field, name)                         \
    address = lookup(context, #name);                       \
    memcpy((void *)&api->field, &address, sizeof(address)); \
    missing += address == NULL ? 1 : 0;
    KVDLL_API_ENTRIES(KVDLL_API_BIND)
#undef KVDLL_API_BIND
    return missing;
}

#ifdef __cplusplus
}

#include <string>
#include <type_traits>
#include <vector>

/* The table's fields have the types of the functions kvdll.h declares. */
#define KVDLL_API_SAME_TYPE(field, name)                                                                        \
    static_assert(                                                                                              \
        sizeof(&(name)) == sizeof(void *) && std::is_same<decltype(KvdllApi::field), decltype(&(name))>::value, \
        #name);
KVDLL_API_ENTRIES(KVDLL_API_SAME_TYPE)
#undef KVDLL_API_SAME_TYPE

/* An export's address as lookup gives it: a data pointer (dlsym), a function
 * pointer (GetProcAddress) or null. */
inline void *kvdllExportAddress(void *address) { return address; }
template <typename Function>
void *kvdllExportAddress(Function *function) {
    return reinterpret_cast<void *>(function);
}

/* Binds the table through lookup(name), which returns the named export's
 * address (a data or function pointer) or null. Returns the names that were
 * not found, in order. */
template <typename Lookup>
std::vector<std::string> bindKvdllApi(KvdllApi &api, Lookup lookup) {
    struct Binding {
        Lookup &lookup;
        std::vector<std::string> missing;
    } binding{lookup, {}};
    kvdll_bindApi(
        &api,
        [](void *context, const char *name) -> void * {
            Binding &self = *static_cast<Binding *>(context);
            void *address = kvdllExportAddress(self.lookup(name));
            if (address == nullptr) self.missing.emplace_back(name);
            return address;
        },
        &binding);
    return binding.missing;
}

/* The entry points this program was linked against. */
inline KvdllApi linkedKvdllApi() {
    KvdllApi api;
#define KVDLL_API_LINKED(field, name) api.field = name;
    KVDLL_API_ENTRIES(KVDLL_API_LINKED)
#undef KVDLL_API_LINKED
    return api;
}
#endif

#endif /* KVDLL_API_H */
