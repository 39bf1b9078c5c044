// The parameter text read by its definition: each element is what sscanf
// accepts with the element's scan format at a '<', and the "address" value
// is what strtol gives, clamped to 32 bits.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzcheck {

constexpr int FIELD_MAX = 64;

struct ReferenceElement {
    char name[FIELD_MAX + 1];
    char value[FIELD_MAX + 1];
};

// The element at text[0] == '<' by the scan format; returns its length or 0.
inline size_t scanElement(const char *text, ReferenceElement &element) {
    int consumed = -1;
    std::sscanf(text, "<parameter name = %*c%64[^'\"]%*c >%64[^<]</parameter>%n", element.name, element.value,
                &consumed);
    return consumed > 0 ? static_cast<size_t>(consumed) : 0;
}

// The next element at or after search, or null; its length goes to length.
inline const char *nextElement(const char *search, ReferenceElement &element, size_t &length) {
    const char *open = std::strchr(search, '<');
    while (open != nullptr && (length = scanElement(open, element)) == 0) open = std::strchr(open + 1, '<');
    return open;
}

inline int32_t referenceDecimal(const char *text) {
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The address an instance takes from text: the last "address" element's
// value, or 1 (also for a null text).
inline int32_t referenceAddress(const char *text) {
    int32_t address = 1;
    if (text == nullptr) return address;
    ReferenceElement element{};
    size_t length = 0;
    for (const char *at = nextElement(text, element, length); at != nullptr;
         at = nextElement(at + length, element, length)) {
        if (std::strcmp(element.name, "address") == 0) address = referenceDecimal(element.value);
    }
    return address;
}

}  // namespace fuzzcheck
