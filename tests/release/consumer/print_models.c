/* Linked against the installed module: prints the version it was compiled
 * against and the models the module serves. */
#include <stdio.h>

#include <kvdll.h>

int main(void) {
    printf("compiled against kvdll.h %s\n", KVDLL_VERSION_STRING);
    for (const char *const *model = kvdll_getModelList(0); *model != NULL; ++model) printf("model: %s\n", *model);
    return 0;
}
