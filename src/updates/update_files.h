// Update files: a module packed with zlib, carried as hexadecimal digits in
// "<p>" tags behind a header tag with the sizes and the packed bytes' digests.
#ifndef QV_UPDATES_UPDATE_FILES_H
#define QV_UPDATES_UPDATE_FILES_H

#include <stdint.h>

// Decodes, checks and inflates the update file at sourcePath into the module
// file at targetPath. expectedSize above 0 must equal the module's length;
// with both expected digests (binary MD5 of the module, and of the module
// without its first byte) they must match too. Null when the module file
// has been written whole; otherwise a constant message, and no module file
// is left. The update file is only read.
const char* convertHtmToBinary(const char* sourcePath, const char* targetPath, int32_t expectedSize,
                               const unsigned char* expectedDigestA, const unsigned char* expectedDigestB);

// The largest room a header may ask for the module.
#define QV_UNPACKED_MAX (64u * 1024u * 1024u)

#endif
