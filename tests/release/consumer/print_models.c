/* Linked against the installed module: prints the version it was compiled
 * against and the models the module serves. */
#include <stdio.h>

/* Both spellings reach the installed header. */
#ifdef KVDLL_FOLDER_INCLUDE
#include <wvcs850/kvdll.h>
#else
#include <kvdll.h>
#endif

int main(void) {
    printf("compiled against kvdll.h %s\n", KVDLL_VERSION_STRING);
    for (const char *const *model = kvdll_getModelList(0); *model != NULL; ++model) printf("model: %s\n", *model);
    return 0;
}
