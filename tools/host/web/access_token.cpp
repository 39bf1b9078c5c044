#include "access_token.h"

#include <cstdint>

#include "system_random.h"

bool makeAccessToken(std::string &token, std::string &error) {
    uint8_t bytes[ACCESS_TOKEN_BYTES];
    if (!fillSystemRandom(bytes, sizeof bytes)) {
        error = "the system's random source gave no bytes for the access token";
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    token.clear();
    for (uint8_t byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0x0F];
    }
    return true;
}

bool sameToken(const std::string &expected, const std::string &offered) {
    // Every byte of the expected token is compared, whatever the offered length.
    unsigned difference = expected.size() == offered.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char other = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0u;
        difference |= static_cast<unsigned char>(expected[i]) ^ other;
    }
    return difference == 0 && !expected.empty();
}

std::string cookieValue(const std::string &cookieHeader, const std::string &name) {
    size_t at = 0;
    while (at < cookieHeader.size()) {
        size_t end = cookieHeader.find(';', at);
        if (end == std::string::npos) end = cookieHeader.size();
        size_t start = cookieHeader.find_first_not_of(' ', at);
        if (start < end) {
            size_t equals = cookieHeader.find('=', start);
            if (equals < end && cookieHeader.compare(start, equals - start, name) == 0 &&
                equals - start == name.size()) {
                size_t valueEnd = cookieHeader.find_last_not_of(' ', end - 1) + 1;
                return cookieHeader.substr(equals + 1, valueEnd > equals ? valueEnd - equals - 1 : 0);
            }
        }
        at = end + 1;
    }
    return {};
}
