// The administrator's word on downloaded module code. Security information
// cannot vouch for a module: it is guarded only by the key that every server
// of the game shares, and its MD5 digests collide. So a downloaded Linux
// module file is loaded only when its SHA-256 is listed in qvallow.dat in
// the home directory: one digest of 64 hex digits a line, case ignored,
// anything after a blank ignored, lines beginning with ';' ignored. The
// module never writes the file and reads it afresh at every check, so a
// digest listed while the server runs counts at the next one; without the
// file nothing downloaded is loaded.
#ifndef QV_UPDATES_MODULE_ALLOW_LIST_H
#define QV_UPDATES_MODULE_ALLOW_LIST_H

#include <stddef.h>

#define QV_ALLOW_LIST_NAME "qvallow.dat"

// True when `sha256` (64 hex digits, either case) is listed.
bool moduleDigestAllowed(const char* sha256);
// True when the SHA-256 of these bytes is listed.
bool moduleBytesAllowed(const void* data, size_t length);
// True when the SHA-256 of the regular file at `path` is listed; false when
// it cannot be read whole.
bool moduleFileAllowed(const char* path);

#endif
