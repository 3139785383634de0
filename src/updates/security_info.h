// Security information text: the form of the built-in master list, of
// qvsv.db and of what the security servers send.
#ifndef QV_UPDATES_SECURITY_INFO_H
#define QV_UPDATES_SECURITY_INFO_H

#include <stdint.h>

#include "base/security_record.h"

#define QV_CORRUPT_BUFFER "ERROR: Corrupted Data Buffer"

// Fills count and records (QV_SECURITY_MAX of them) from text, which it
// upper-cases and cuts in place. Returns NULL, or QV_CORRUPT_BUFFER without
// touching the set when the text's length up to its first NUL is not length.
const char* parseSecurityInfo(char* text, int32_t length, int32_t* count, stSvSecurity* records);

// Well-formed: exactly 32 hexadecimal digits.
bool digestWellFormed(const char* digest);

// The table of a kind letter (A, C, S) and a platform letter (W, L, M), or NULL.
stSvFileCheckTable* fileCheckTable(stSvSecurity& record, char kind, char platform);
const stSvFileCheckTable* fileCheckTable(const stSvSecurity& record, char kind, char platform);

#endif
