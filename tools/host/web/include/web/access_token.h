// The access token of one run: 128 random bits from the system, written as
// 32 lower-case hexadecimal digits. Whoever shows it may drive the cameras.
// A page shows it in a header of its own, never in a cookie (which the
// browser would send to every port of the host) or in the address (which
// lands in logs and the history).
#pragma once

#include <string>

constexpr size_t ACCESS_TOKEN_BYTES = 16;
constexpr const char *ACCESS_TOKEN_HEADER = "X-Kvhost-Token";

// False with a message when the system's random source failed.
bool makeAccessToken(std::string &token, std::string &error);

// Takes the same time whatever the offered text, so that the time of a
// refusal tells nothing about how much of the token was right.
bool sameToken(const std::string &expected, const std::string &offered);

// 32 lower-case hexadecimal digits.
bool isAccessToken(const std::string &text);

// The token kept in the file (one line, its digits), or a new one made and
// written there, readable by its owner alone, when the file does not
// exist; made tells which. False with a message naming the file when it
// cannot be read or made, others may read it, or it holds no token.
bool tokenFromFile(const std::string &path, std::string &token, bool &made, std::string &error);
