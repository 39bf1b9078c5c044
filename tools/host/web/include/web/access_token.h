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
