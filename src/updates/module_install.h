// The build side of the update manager: a kind's complete set of update
// files converted into module files, the Linux one test-loaded and, when it
// reports the advertised version and qvallow.dat lists it, installed.
#ifndef QV_UPDATES_MODULE_INSTALL_H
#define QV_UPDATES_MODULE_INSTALL_H

#include <stdint.h>

#include "qv/qvsv.h"

// kind 's', 'a' or 'c'; present holds the flags of 'w', 'l' and 'm'.
void buildAndInstall(stQvSv* game, char kind, int32_t version, const int present[3]);

#endif
