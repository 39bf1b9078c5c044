/* The version macros of kvdll.h against the project's version, which the
 * build passes in as EXPECTED_MAJOR, EXPECTED_MINOR, EXPECTED_PATCH and
 * EXPECTED_VERSION. Prints each mismatch; exits 1 on any. */
#include <stdio.h>
#include <string.h>

#include "kvdll.h"

static int mismatches = 0;

static void compareNumber(const char *name, long found, long expected) {
    if (found == expected) return;
    printf("%s is %ld, the project version says %ld\n", name, found, expected);
    ++mismatches;
}

int main(void) {
    char joined[64];
    compareNumber("KVDLL_VERSION_MAJOR", KVDLL_VERSION_MAJOR, EXPECTED_MAJOR);
    compareNumber("KVDLL_VERSION_MINOR", KVDLL_VERSION_MINOR, EXPECTED_MINOR);
    compareNumber("KVDLL_VERSION_PATCH", KVDLL_VERSION_PATCH, EXPECTED_PATCH);
    if (strcmp(KVDLL_VERSION_STRING, EXPECTED_VERSION) != 0) {
        printf("KVDLL_VERSION_STRING is \"%s\", the project version is \"%s\"\n", KVDLL_VERSION_STRING,
               EXPECTED_VERSION);
        ++mismatches;
    }
    snprintf(joined, sizeof joined, "%d.%d.%d", KVDLL_VERSION_MAJOR, KVDLL_VERSION_MINOR, KVDLL_VERSION_PATCH);
    if (strcmp(KVDLL_VERSION_STRING, joined) != 0) {
        printf("KVDLL_VERSION_STRING \"%s\" differs from the numbers, %s\n", KVDLL_VERSION_STRING, joined);
        ++mismatches;
    }
    if (mismatches == 0) printf("kvdll.h names version %s, as the project does\n", KVDLL_VERSION_STRING);
    return mismatches == 0 ? 0 : 1;
}
