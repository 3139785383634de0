// The file request: the one datagram that starts every download from a
// security server or a file server.
#ifndef QV_UPDATES_FILE_REQUESTS_H
#define QV_UPDATES_FILE_REQUESTS_H

#include "qv/qvsv.h"
#include <stdint.h>

#include "base/security_record.h"
#include "base/state.h"

enum FileRequestResult {
    REQUEST_QUEUED,
    REQUEST_NO_ADDRESS,  // the host did not resolve: nothing sent, nothing printed
    REQUEST_REFUSED,     // too long for a datagram, or refused by the outbound queue (which says why)
};

// Resolves the destination's host into its address and queues the request there.
FileRequestResult sendFileRequest(stQvSv* game, stSvMirror& to, const char* fileName, int rate);
FileRequestResult sendFileRequest(stQvSv* game, stSvSecurity& to, const char* fileName, int rate);
// The fixed forms, all at rate 1.
FileRequestResult sendSecurityInfoRequest(stQvSv* game, stSvSecurity& to);
FileRequestResult sendFirstPatternRequest(stQvSv* game, stSvSecurity& to);
FileRequestResult sendNamedPatternRequest(stQvSv* game, stSvSecurity& to, const char* suffix);

// The newest request for exactly `name` queued in the last 300000 ms, or
// NULL: only such a request may open a transfer, and its server is the
// one asked again for missing blocks.
const stSvFileRequest* openFileRequest(const char* name, int32_t now);

#endif
