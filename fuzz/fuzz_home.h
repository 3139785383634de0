// The module of a fuzz target lives in QV_FUZZ_HOME, which fuzz/run.sh
// makes for the run, and never in the working directory.
#ifndef QV_FUZZ_HOME_H
#define QV_FUZZ_HOME_H

#include <stdlib.h>
#include <sys/stat.h>

#include "base/state.h"
#include "base/text.h"
#include "qv/qvsv.h"

// Points the game record and the module's home at that folder and turns
// the module on, as a game that loaded it would.
inline void startFuzzModule(stQvSv& game) {
    const char* dir = getenv("QV_FUZZ_HOME");
    trf(game.homePath, sizeof game.homePath, "%s/", dir && *dir ? dir : "/tmp/qvfuzz-home");
    mkdir(game.homePath, 0700);
    trf(sv.homeDir, sizeof sv.homeDir, "%s", game.homePath);
    game.magic = QV_MAGIC;
    sv.enabled = 1;
}

#endif
