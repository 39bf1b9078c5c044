/* The smallest host: loads the module by path, as a host application does,
 * and prints what it serves. Usage: print_descriptions PATH-TO-MODULE */
#include <dlfcn.h>
#include <stdio.h>

#include "kvdll.h"

/* Both types carry KVDLL_CALL so that calls through the pointers use the calling convention the
   module was built with. */
typedef const char *const *(KVDLL_CALL *GetModelList)(intptr_t);
typedef const char *(KVDLL_CALL *GetCapabilities)(intptr_t);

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
    /* Both names are looked up before either function is called, so a library that lacks one ends
       with exit code 1 instead of a call through a null pointer. */
    GetModelList getModelList = (GetModelList)dlsym(module, "kvdll_getModelList");
    GetCapabilities getCapabilities = (GetCapabilities)dlsym(module, "kvdll_getCapabilities");
    if (getModelList == NULL || getCapabilities == NULL) {
        fprintf(stderr, "error: %s lacks kvdll_getModelList or kvdll_getCapabilities\n", argv[1]);
        dlclose(module);
        return 1;
    }
    printf("models:\n");
    /* The list carries no count and ends at a null pointer. Printing comes before dlclose, since
       the strings may lie in the module's own memory. */
    for (const char *const *model = getModelList(0); *model != NULL; ++model) printf("  %s\n", *model);
    printf("capabilities:\n  %s\n", getCapabilities(0));
    dlclose(module);
    return 0;
}
