#include "base/server_dat.h"

#include <stdio.h>

#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

void writeServerDat(stQvSv* game) {
    // The serials must survive a crash in the middle of the write: a lost
    // file would reuse log 1 and overwrite older screenshot pages.
    AtomicFile file(homeFilePath("qvsv.dat"), 0644);
    if (FILE* f = file.stream()) {
        fprintf(f, "qv_sv_ssnext %ld\r\n", (long)sv.qv_sv_SsNext);
        fprintf(f, "qv_sv_lognext %ld\n\n", (long)sv.qv_sv_LogNext);
    }
    if (!file.commit()) sv_print(game, 1, "File Write/Creation Error (%s)", "qvsv.dat");
}
