/* Prints what a driver module serves, as a host application reads it before
 * it creates a camera. Usage: print_descriptions PATH-TO-MODULE */
#include <dlfcn.h>
#include <stdio.h>

#include "kvdll_api.h"

static void *findExport(void *library, const char *name) { return dlsym(library, name); }

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PATH-TO-MODULE\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "error: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    KvdllApi api;
    if (kvdll_bindApi(&api, findExport, module) != 0) {
        fprintf(stderr, "error: %s is no driver module: it lacks some of the kvdll_ exports\n", argv[1]);
        dlclose(module);
        return 1;
    }
    printf("models:\n");
    for (const char *const *model = api.getModelList(0); *model != NULL; ++model) printf("  %s\n", *model);
    printf("capabilities:\n  %s\n", api.getCapabilities(0));
    dlclose(module);
    return 0;
}
