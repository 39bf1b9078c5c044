#include "rules/parameter_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t FIELD_MAX = 64;

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A small cursor over the element being matched; it never passes the text's
// terminator.
struct Scan {
    const char *at;

    bool literal(const char *word) {
        const size_t length = std::strlen(word);
        if (std::strncmp(at, word, length) != 0) return false;
        at += length;
        return true;
    }
    void blanks() {
        while (blank(*at)) ++at;
    }
    bool anyOne() {
        if (*at == '\0') return false;
        ++at;
        return true;
    }
    // 1 to FIELD_MAX characters, none of them in stops.
    bool field(const char *stops, std::string &out) {
        size_t length = 0;
        while (length < FIELD_MAX && at[length] != '\0' && std::strchr(stops, at[length]) == nullptr) ++length;
        if (length == 0) return false;
        out.assign(at, length);
        at += length;
        return true;
    }
};

// The element at text (a '<'), and where it ends; null when none is there.
const char *elementAt(const char *text, ParameterElement &element) {
    Scan scan{text};
    if (!scan.literal("<parameter")) return nullptr;
    scan.blanks();
    if (!scan.literal("name")) return nullptr;
    scan.blanks();
    if (!scan.literal("=")) return nullptr;
    scan.blanks();
    // Both quotes are any one character; the name ends at a quote, or after 64.
    if (!scan.anyOne() || !scan.field("'\"", element.name) || !scan.anyOne()) return nullptr;
    scan.blanks();
    if (!scan.literal(">") || !scan.field("<", element.value) || !scan.literal("</parameter>")) return nullptr;
    return scan.at;
}

}  // namespace

std::vector<ParameterElement> parameterElements(const char *text) {
    std::vector<ParameterElement> elements;
    if (text == nullptr) return elements;
    const char *open = std::strchr(text, '<');
    while (open != nullptr) {
        ParameterElement element;
        const char *end = elementAt(open, element);
        if (end != nullptr) elements.push_back(std::move(element));
        open = std::strchr(end != nullptr ? end : open + 1, '<');
    }
    return elements;
}

int32_t addressValue(const std::string &value) {
    size_t i = 0;
    while (i < value.size() && blank(value[i])) ++i;
    const bool negative = i < value.size() && value[i] == '-';
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    int64_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (value[i] - '0'), int64_t{INT32_MAX} + 1);
    if (negative) return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
}

bool plainDecimal(const std::string &value) {
    size_t i = 0;
    while (i < value.size() && blank(value[i])) ++i;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    const size_t digits = i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
    if (i == digits) return false;
    while (i < value.size() && blank(value[i])) ++i;
    return i == value.size();
}
