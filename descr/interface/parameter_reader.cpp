#include "interface/parameter_reader.h"

#include <cstring>

namespace kvdll {
namespace {

// The white-space set of the C locale.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char *skipBlanks(const char *p) {
    while (isBlank(*p)) ++p;
    return p;
}

// Stops at the first difference, so it never reads past text's terminator.
const char *matchLiteral(const char *p, const char *literal) {
    for (; *literal != '\0'; ++literal, ++p) {
        if (*p != *literal) return nullptr;
    }
    return p;
}

// Copies 1 to PARAMETER_FIELD_MAX characters up to a stop character or the
// terminator; returns null when there is not even one.
template <typename IsStop>
const char *takeField(const char *p, char *out, IsStop isStop) {
    int n = 0;
    while (n < PARAMETER_FIELD_MAX && p[n] != '\0' && !isStop(p[n])) {
        out[n] = p[n];
        ++n;
    }
    out[n] = '\0';
    return n == 0 ? nullptr : p + n;
}

}  // namespace

const char *matchParameterElement(const char *p, char *name, char *value) {
    p = matchLiteral(p, "<parameter");
    if (p == nullptr) return nullptr;
    p = matchLiteral(skipBlanks(p), "name");
    if (p == nullptr) return nullptr;
    p = skipBlanks(p);
    if (*p != '=') return nullptr;
    p = skipBlanks(p + 1);
    // Opening quote: any one character, not checked.
    if (*p == '\0') return nullptr;
    p = takeField(p + 1, name, [](char c) { return c == '\'' || c == '"'; });
    if (p == nullptr) return nullptr;
    // Closing quote: the next character, whatever it is (the 65th of an
    // over-long name).
    if (*p == '\0') return nullptr;
    p = skipBlanks(p + 1);
    if (*p != '>') return nullptr;
    p = takeField(p + 1, value, [](char c) { return c == '<'; });
    if (p == nullptr) return nullptr;
    return matchLiteral(p, "</parameter>");
}

void advanceParameters(ParameterCursor &cursor) {
    // The search includes the current position, so an element at the very
    // start of the text or right after the previous closing tag is found.
    const char *search = cursor.position;
    while (search != nullptr) {
        // Runs of '<' are common in markup: look at the next character before
        // searching, and try a match only where "<p" could begin one.
        const char *open = *search == '<' ? search : std::strchr(search, '<');
        if (open == nullptr) break;
        if (open[1] == 'p') {
            const char *end = matchParameterElement(open, cursor.name, cursor.value);
            if (end != nullptr) {
                cursor.position = end;
                return;
            }
        }
        search = open + 1;
    }
    cursor.position = nullptr;
}

void openParameters(ParameterCursor &cursor, const char *text) {
    cursor.position = text != nullptr ? text : "";
    cursor.name[0] = '\0';
    cursor.value[0] = '\0';
    advanceParameters(cursor);
}

int32_t decimalValue(const char *text) {
    const char *p = skipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    constexpr int64_t limit = int64_t{INT32_MAX} + 1;  // magnitude of INT32_MIN
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

}  // namespace kvdll
