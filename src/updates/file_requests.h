// The file request: the one datagram that starts every download from a
// security server or a file server.
#ifndef QV_UPDATES_FILE_REQUESTS_H
#define QV_UPDATES_FILE_REQUESTS_H

#include "qv/qvsv.h"
#include "base/security_record.h"

// Resolves the destination's host into its address and queues the request
// there; false when no address was had (nothing is sent, nothing printed).
bool sendFileRequest(stQvSv* game, stSvMirror& to, const char* fileName, int rate);
bool sendFileRequest(stQvSv* game, stSvSecurity& to, const char* fileName, int rate);
// The fixed forms, all at rate 1.
bool sendSecurityInfoRequest(stQvSv* game, stSvSecurity& to);
bool sendFirstPatternRequest(stQvSv* game, stSvSecurity& to);
bool sendNamedPatternRequest(stQvSv* game, stSvSecurity& to, const char* suffix);

#endif
