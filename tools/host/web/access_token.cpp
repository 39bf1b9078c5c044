/*
 * Makes, checks and compares the access token, and keeps it in a private file from one run to the
 * next. tokenFromFile() ties these together: it takes over a well-formed token it finds, and makes
 * and stores a new one just when the file is missing.
 */
#include "web/access_token.h"

#include <cstdint>

#include "platform/private_file.h"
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
        // The high half goes first: the byte 0xA7 becomes "a7".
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
    // An empty expected token matches nothing, not even an empty offer.
    return difference == 0 && !expected.empty();
}

bool isAccessToken(const std::string &text) {
    return text.size() == 2 * ACCESS_TOKEN_BYTES && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool tokenFromFile(const std::string &path, std::string &token, bool &made, std::string &error) {
    std::string text;
    made = false;
    switch (readPrivateFile(path, text, error)) {
        case PrivateFileRead::Refused: return false;
        case PrivateFileRead::Read: {
            // Drops the line end that is written with the token below; a file of blanks alone
            // becomes empty and is refused by the check that follows.
            const size_t end = text.find_last_not_of(" \t\r\n");
            text.erase(end == std::string::npos ? 0 : end + 1);
            if (!isAccessToken(text)) {
                error = path + " holds no access token (32 lower-case hexadecimal digits on one line)";
                return false;
            }
            token = text;
            return true;
        }
        case PrivateFileRead::Missing: break;
    }
    if (!makeAccessToken(token, error)) return false;
    // On failure token already holds the new digits, so a caller may use it on true alone.
    if (!createPrivateFile(path, token + "\n", error)) return false;
    made = true;
    return true;
}
