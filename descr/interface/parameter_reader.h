// Forward-only reader of the parameter elements in the text a host passes to
// kvdll_init: "<parameter name='address'>5</parameter>", anywhere in the text.
#pragma once

#include <cstdint>

namespace kvdll {

constexpr int PARAMETER_FIELD_MAX = 64;

struct ParameterCursor {
    const char *position;  // where the next search starts; null once exhausted
    char name[PARAMETER_FIELD_MAX + 1];
    char value[PARAMETER_FIELD_MAX + 1];
};

// Starts reading text (null reads as empty) and delivers the first element.
void openParameters(ParameterCursor &cursor, const char *text);

// Delivers the next element, or exhausts the cursor.
void advanceParameters(ParameterCursor &cursor);

// True while the last open or advance delivered an element.
inline bool parameterValid(const ParameterCursor &cursor) { return cursor.position != nullptr; }

// Tries to match one element at p (which must point at '<'). On a match,
// fills name and value and returns the first character after the closing tag;
// otherwise returns null, possibly having overwritten name and value.
const char *matchParameterElement(const char *p, char *name, char *value);

// A value read as a decimal integer: leading white space, an optional sign,
// digits up to the first non-digit; no digits gives 0; values beyond 32 bits
// give the nearest limit.
int32_t decimalValue(const char *text);

}  // namespace kvdll
