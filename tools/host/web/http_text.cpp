/*
 * Trims and compares header text, folding case for ASCII letters only, so the locale changes
 * nothing.
 */
#include "web/http_text.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string mediaType(const std::string &contentType) {
    // Without a ';' find gives npos and substr keeps the whole text.
    std::string bare = contentType.substr(0, contentType.find(';'));
    size_t first = bare.find_first_not_of(" \t");
    size_t last = bare.find_last_not_of(" \t");
    // Empty or blank, as from " ;a=b"; substr below would throw on npos.
    if (first == std::string::npos) return {};
    bare = bare.substr(first, last - first + 1);
    for (char &c : bare) c = lowerAscii(c);
    return bare;
}

bool sameWordIgnoringCase(const std::string &a, const std::string &b) {
    // Equal lengths keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
