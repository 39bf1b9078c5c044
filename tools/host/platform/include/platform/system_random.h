// Bytes from the operating system's random source (getrandom or
// /dev/urandom on POSIX, BCryptGenRandom on Windows): std::random_device is
// allowed to be a fixed sequence, so it cannot make an access token.
#pragma once

#include <cstddef>
#include <cstdint>

// False when the system could not deliver; the buffer is then unusable.
bool fillSystemRandom(uint8_t *bytes, size_t count);
