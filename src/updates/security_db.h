// The security database qvsv.db: the stored security records as
// security information text.
#ifndef QV_UPDATES_SECURITY_DB_H
#define QV_UPDATES_SECURITY_DB_H

#include <stdint.h>

#include "qv/qvsv.h"
#include "base/security_record.h"

// Replaces qvsv.db with the records in use, whole or not at all.
void writeSecurityDb();

// The built-in servers, then qvsv.db in their place; a missing or unusable
// file is written from the built-in servers. Nothing while qv_sv_lan is 1.
void loadSecurityDb(stQvSv* game);

// Each record's address from its host, or the host's text while it does not resolve.
void refreshSecurityAddresses(stSvSecurity* records, int32_t count);

// A mirror's address from its host, once: the parser leaves it empty.
void resolveMirrorAddress(stSvMirror& m);

// The built-in master text into buf (512 bytes).
void defaultMasterText(char* buf, int size);

#endif
