// Stand-in of the server agent plug-in that the module loads from its home
// directory as qvags.so. Its entry "a" answers the version query (operation
// 77 with the game record and two zeros) with the version it was built
// with, and every other operation with 0. Built without QVAGS_ENTRY it has
// no "a" at all.
#include <stdint.h>

#ifdef QVAGS_ENTRY
extern "C" __attribute__((visibility("default"))) intptr_t a(void* game, int op, int len, const void* data) {
    if (op == 77) return game && len == 0 && !data ? QVAGS_VERSION : 0;
    return 0;
}
#else
extern "C" {
__attribute__((visibility("default"))) int qvags_without_entry = 1;
}
#endif
