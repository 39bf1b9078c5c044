// windows.h first: bcrypt.h uses its types without including it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/system_random.h"

bool fillSystemRandom(uint8_t *bytes, size_t count) {
    while (count > 0) {
        ULONG chunk = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        bytes += chunk;
        count -= chunk;
    }
    return true;
}
