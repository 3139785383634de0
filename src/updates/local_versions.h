// The two server-side plug-ins in the home directory, the client-support
// module qvcls.so (entry "cb") and the server agent module qvags.so (entry
// "a"), and the versions they report, which the rest of the module works
// with: 0 or less means none.
#ifndef QV_UPDATES_LOCAL_VERSIONS_H
#define QV_UPDATES_LOCAL_VERSIONS_H

#include <stdint.h>

#include "qv/qvsv.h"

#define QV_CLIENT_VERSION_OP 17
#define QV_AGENT_VERSION_OP 77
// A plug-in whose load sequence failed is tried again no sooner than this.
#define QV_PLUGIN_RETRY_MS 10000

// "cb": game record, operation, length, data, integer.
typedef intptr_t (*qvClientEntryFn)(stQvSv* game, int op, int length, const char* data, int arg);
// "a", kept in the record's agentEntry: game record, operation, length, data.
typedef intptr_t (*qvAgentEntryFn)(stQvSv* game, int op, int length, const void* data);

// Loads each plug-in whose version is not yet known (a waiting new file
// rotated in, the shipped file copied over one that will not load, then the
// cached versions) and records its version. Returns at once when both are
// known; a plug-in whose sequence failed waits QV_PLUGIN_RETRY_MS.
void sv_checkLocalVersions(stQvSv* game);
// The same without the wait, for the install of a new plug-in, which has
// closed it and set its version to 0 just before.
void sv_checkLocalVersionsNow(stQvSv* game);

// The last resort for kind 'c' or 'a': the newest advertised Linux version
// and the nine below it, the first cached dll/ module file that is listed
// in qvallow.dat and loads becomes the plug-in. Sets no version.
void sv_findLocalVersion(stQvSv* game, char kind);

// Copies a module file through a temporary name, so that `to` is left as it
// was or holds every byte of `from`; with `admit`, only when it accepts the
// SHA-256 (64 upper-case hex digits) of the bytes copied.
bool copyModuleFile(const char* from, const char* to, bool (*admit)(const char* sha256, const void* arg),
                    const void* arg);

#endif
