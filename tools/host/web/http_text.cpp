/*
 * Trims and compares header text byte by byte, folding only A to Z whatever the locale.
 */
#include "web/http_text.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string withoutBlanks(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blank or empty text must end here, as substr from npos would throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string mediaType(const std::string &contentType) {
    // Without a ';' find gives npos, and substr keeps everything.
    std::string bare = withoutBlanks(contentType.substr(0, contentType.find(';')));
    for (char &c : bare) c = lowerAscii(c);
    return bare;
}

bool sameWordIgnoringCase(const std::string &a, const std::string &b) {
    // Equal sizes keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
