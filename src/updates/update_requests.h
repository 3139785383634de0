// The request side of the update manager: the file-server list drawn from
// the security records, and the platform step that finds an update file on
// disk or asks one file server for it.
#ifndef QV_UPDATES_UPDATE_REQUESTS_H
#define QV_UPDATES_UPDATE_REQUESTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Refills the FSRV table from the mirror lists of all four record places;
// a server already listed keeps its try count.
void rebuildFileServerList();

// "htm/%c%c%06d.htm" of a platform, kind and version; false when it does not fit.
bool updateFileName(char* out, int size, char platform, char kind, int32_t version);

// True when the platform's update file is present (for the server kind,
// 'w' and 'm' always are); otherwise it may request the file, at most one
// request a pass and more than 9,999 ms after the last request slot.
bool updateFilePresent(stQvSv* game, char kind, char platform, int32_t version);

#endif
