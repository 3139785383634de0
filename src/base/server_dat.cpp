#include "base/server_dat.h"

#include <stdio.h>
#include <string.h>

#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

void writeServerDat(stQvSv* game) {
    // The serials must survive a crash in the middle of the write: a lost
    // file would reuse log 1 and overwrite older screenshot pages. One
    // write over the old bytes never leaves the file empty; kept open, it
    // is cheap enough for every screenshot request.
    char text[80];
    trf(text, sizeof text, "qv_sv_ssnext %ld\r\nqv_sv_lognext %ld\n\n", (long)sv.qv_sv_SsNext,
                (long)sv.qv_sv_LogNext);
    if (!rewriteKeptFile(homeFilePath("qvsv.dat"), text, strlen(text)))
        sv_print(game, 1, "File Write/Creation Error (%s)", "qvsv.dat");
}
