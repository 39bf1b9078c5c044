#include "http_text.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A malformed escape stays as it was written.
std::string decodeQueryText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string queryParameter(const std::string &query, const std::string &name, bool &found) {
    found = false;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string key = decodeQueryText(pair.substr(0, equals));
        if (key == name) {
            found = true;
            return equals == std::string::npos ? std::string() : decodeQueryText(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return {};
}

std::string mediaType(const std::string &contentType) {
    std::string bare = contentType.substr(0, contentType.find(';'));
    size_t first = bare.find_first_not_of(" \t");
    size_t last = bare.find_last_not_of(" \t");
    if (first == std::string::npos) return {};
    bare = bare.substr(first, last - first + 1);
    for (char &c : bare) c = lowerAscii(c);
    return bare;
}

bool sameWordIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
