// The exported interface as a C++ host sees it, compiled alone.
#include "kvdll.h"
#include "kvdll_api.h"

#include <type_traits>

// decltype does not evaluate its operand, so nothing is called here.
static_assert(std::is_same<decltype(kvdll_execute(nullptr, 0, 0)), int32_t>::value, "fixed-width results");
static_assert(sizeof(intptr_t) == sizeof(void *), "opaque host values are pointer-sized");

int main() {
    // Without captures the lambda converts to a plain function pointer.
    SendCallback send = [](intptr_t, const uint8_t *, int32_t length) -> int32_t { return length; };
    auto init = &kvdll_init;
    (void)init;
    KvdllApi api;
    // A lookup that finds nothing must yield a non-empty result.
    if (!bindKvdllApi(api, [](const char *) { return nullptr; }).size()) return 1;
    return send(0, nullptr, KVDLL_OK);
}
