// Completion of file transfers: the check of each finished file, its
// inflation and its use by name, and the drop of transfers gone silent.
#ifndef QV_UPDATES_TRANSFERS_H
#define QV_UPDATES_TRANSFERS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Once every housekeeping pass.
void sv_checkKrnfc(stQvSv* game, int32_t now);

// "htm/" then w, l or m, then s, a or c, six digits and ".htm": the only
// update files the module asks for or stores.
bool isUpdateFileName(const char* name);

// Writes a verified update file under the home directory; false with the
// failure's text in *failure.
bool storeDownloadedFile(const char* name, const unsigned char* data, uint32_t size, const char** failure);

#endif
