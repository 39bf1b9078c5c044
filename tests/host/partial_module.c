/* A shared library that looks like a driver module but exports only two of
 * the eight entry points: the tool must name the six that are missing. */
#include <stdint.h>

const char *kvdll_getCapabilities(intptr_t ignored) {
    (void)ignored;
    return "<caps/>";
}

void *kvdll_init(void) { return 0; }
