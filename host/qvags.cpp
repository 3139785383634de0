// Stand-in of the server agent plug-in that the module loads from its home
// directory as qvags.so. Its entry "a" (game record, operation, data text,
// second text) answers:
// - 0x4d (with null texts): the version it was built with;
// - 9999, a chain step: null when the data equal the expected text's last
//   word, else "50007 chain mismatch";
// - 181/182/183, the check values: op * 1000 + 1;
// - any other operation, an exchange answer: null for "ok", "FINISHED" for
//   "fin", "30012 bad answer" otherwise.
// Each call is appended as "op|data|second" to the file that QVAGS_LOG
// names, when it is set. Built without QVAGS_ENTRY it has no "a" at all.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef QVAGS_ENTRY
namespace {

void record(int op, const char* data, const char* second) {
    const char* path = getenv("QVAGS_LOG");
    if (!path || !path[0]) return;
    if (FILE* f = fopen(path, "ab")) {
        fprintf(f, "%d|%s|%s\n", op, data ? data : "", second ? second : "");
        fclose(f);
    }
}

const char* lastWord(const char* text) {
    const char* blank = strrchr(text, ' ');
    return blank ? blank + 1 : text;
}

// Static texts: they stay readable while the module raises them.
char kChainMismatch[] = "50007 chain mismatch";
char kFinished[] = "FINISHED";
char kBadAnswer[] = "30012 bad answer";

intptr_t text(char* t) { return reinterpret_cast<intptr_t>(t); }

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t a(void* game, int op, const char* data,
                                                               const char* second) {
    if (op == 0x4d) return game && !data && !second ? QVAGS_VERSION : 0;
    record(op, data, second);
    if (op >= 181 && op <= 183) return op * 1000 + 1;
    const char* d = data ? data : "";
    if (op == 9999) return strcmp(d, lastWord(second ? second : "")) == 0 ? 0 : text(kChainMismatch);
    if (strcmp(d, "ok") == 0) return 0;
    return strcmp(d, "fin") == 0 ? text(kFinished) : text(kBadAnswer);
}
#else
extern "C" {
__attribute__((visibility("default"))) int qvags_without_entry = 1;
}
#endif
