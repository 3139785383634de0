/*
 * Formats file requests, queues them as datagrams and remembers what was asked of whom. Every
 * sender builds a Request and ends in the same send function, which resolves the host, queues the
 * packet and then notes it in the ring sv.fileRequests. openFileRequest searches that ring when a
 * name has to be matched to a recent request.
 */
#include "updates/file_requests.h"

#include <string.h>

#include "base/clock.h"
#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"

// The header field is the start of the transfer datagrams we accept.
#define QV_REQUEST_HEAD "key \"%s\" file \""
// The last hex escape ends only because Q is not a hex digit; a digit or a letter A to F straight
// after it would be read as part of the escape.
#define QV_REQUEST_TAIL "\" header \"\xFF\xFF\xFF\xFFQV_%c\" rate \""

namespace {

constexpr int32_t kRequestOpenMs = 300000;

struct Request {
    char text[QV_OUT_MAX];
    int length;  // of the text; -1 when it did not fit a datagram
    char name[256];
    // A length equal to the buffer size already counts as too long, because the terminator needs a
    // byte as well.
    void take(int formatted) { length = formatted >= 0 && formatted < (int)sizeof text ? formatted : -1; }
    static Request general(const char* fileName, int rate) {
        Request r;
        r.take(trf(r.text, sizeof r.text, QV_REQUEST_HEAD "%s" QV_REQUEST_TAIL "%d\"", sv.transferKey, fileName,
                   'S', rate));
        trf(r.name, sizeof r.name, "%s", fileName);
        return r;
    }
};

// What a transfer header is later checked against.
void noteRequest(const Request& r, const char* address, uint32_t port) {
    // The ring overwrites its oldest entry when full. The unsigned cast keeps the index in range
    // even for a negative counter.
    stSvFileRequest& e = sv.fileRequests[(unsigned)sv.fileRequestNext % QV_FILE_REQUESTS];
    sv.fileRequestNext = (int32_t)(((unsigned)sv.fileRequestNext + 1) % QV_FILE_REQUESTS);
    trf(e.name, sizeof e.name, "%s", r.name);
    trf(e.address, sizeof e.address, "%s", address);
    e.port = (int32_t)port;
    int32_t now = localClockMs();
    // A sentMs of 0 marks an unused entry, so a clock reading of 0 is stored as 1.
    e.sentMs = now ? now : 1;
}

// A request cut short would lose its closing fields, so it goes whole or not at all.
FileRequestResult send(stQvSv* game, const char* host, char* address, uint32_t port, const Request& r) {
    // Without a host name the stored address is used as it stands.
    if (host[0]) resolveHostCached(host, address);
    if (!address[0]) return REQUEST_NO_ADDRESS;
    if (r.length < 0) return REQUEST_REFUSED;
    // The terminating zero is sent too. The request is noted only once the queue has taken it, so
    // a refused one cannot open a transfer.
    if (!queueOutboundPacket(game, address, (int)port, r.text, r.length + 1)) return REQUEST_REFUSED;
    noteRequest(r, address, port);
    return REQUEST_QUEUED;
}

FileRequestResult send(stQvSv* game, stSvSecurity& to, const Request& r) {
    return send(game, to.host, to.address, (uint32_t)to.port, r);
}

}  // namespace

FileRequestResult sendFileRequest(stQvSv* game, stSvMirror& to, const char* fileName, int rate) {
    return send(game, to.host, to.address, to.port, Request::general(fileName, rate));
}

FileRequestResult sendFileRequest(stQvSv* game, stSvSecurity& to, const char* fileName, int rate) {
    return send(game, to, Request::general(fileName, rate));
}

FileRequestResult sendSecurityInfoRequest(stQvSv* game, stSvSecurity& to) {
    return send(game, to, Request::general("qvsec.sv", 1));
}

FileRequestResult sendFirstPatternRequest(stQvSv* game, stSvSecurity& to) {
    return send(game, to, Request::general("qvpat.1", 1));
}

FileRequestResult sendNamedPatternRequest(stQvSv* game, stSvSecurity& to, const char* suffix) {
    char name[256];
    trf(name, sizeof name, "qvpat.%s", suffix);
    return send(game, to, Request::general(name, 1));
}

const stSvFileRequest* openFileRequest(const char* name, int32_t now) {
    const stSvFileRequest* found = nullptr;
    for (const stSvFileRequest& e : sv.fileRequests) {
        if (!e.sentMs || strcmp(e.name, name) != 0 || elapsedMs(now, e.sentMs) > kRequestOpenMs) continue;
        // Compared as an elapsed time: sent at 9000 against 4000 gives 5000, so the later request
        // takes over. On a tie the one found first stays.
        if (!found || elapsedMs(e.sentMs, found->sentMs) > 0) found = &e;
    }
    return found;
}
