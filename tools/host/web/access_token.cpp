/*
 * Makes a random access token as hexadecimal text and compares an offered one with it. A failed
 * random source yields an error and leaves the token untouched.
 */
#include "web/access_token.h"

#include <cstdint>

#include "platform/system_random.h"

bool makeAccessToken(std::string &token, std::string &error) {
    uint8_t bytes[ACCESS_TOKEN_BYTES];
    if (!fillSystemRandom(bytes, sizeof bytes)) {
        error = "the system's random source gave no bytes for the access token";
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    token.clear();
    for (uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7".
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
    // An empty expected token matches nothing, so an unset token does not let an empty offer
    // through.
    return difference == 0 && !expected.empty();
}
