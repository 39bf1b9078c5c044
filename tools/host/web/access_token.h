// The access token of one run: 128 random bits from the system, written as
// 32 lower-case hexadecimal digits. Whoever shows it may drive the cameras.
#pragma once

#include <string>

constexpr size_t ACCESS_TOKEN_BYTES = 16;

// False with a message when the system's random source failed.
bool makeAccessToken(std::string &token, std::string &error);

// Takes the same time whatever the offered text, so that the time of a
// refusal tells nothing about how much of the token was right.
bool sameToken(const std::string &expected, const std::string &offered);

// The value of the cookie named name in a Cookie header, or empty.
std::string cookieValue(const std::string &cookieHeader, const std::string &name);
