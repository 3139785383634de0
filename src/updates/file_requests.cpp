#include "updates/file_requests.h"

#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"

// The header field is the start of the transfer datagrams we accept.
#define QV_REQUEST_HEAD "key \"%s\" file \""
#define QV_REQUEST_TAIL "\" header \"\xFF\xFF\xFF\xFFQV_%c\" rate \""

namespace {

struct Request {
    char text[QV_OUT_MAX];
    int length;  // of the text; -1 when it did not fit a datagram
    void take(int formatted) { length = formatted >= 0 && formatted < (int)sizeof text ? formatted : -1; }
    static Request general(const char* fileName, int rate) {
        Request r;
        r.take(trf(r.text, sizeof r.text, QV_REQUEST_HEAD "%s" QV_REQUEST_TAIL "%d\"", sv.transferKey, fileName,
                   'S', rate));
        return r;
    }
};

// A request cut short would lose its closing fields, so it goes whole or not at all.
FileRequestResult send(stQvSv* game, const char* host, char* address, uint32_t port, const Request& r) {
    if (host[0]) resolveHostCached(host, address);
    if (!address[0]) return REQUEST_NO_ADDRESS;
    if (r.length < 0) return REQUEST_REFUSED;
    return queueOutboundPacket(game, address, (int)port, r.text, r.length + 1) ? REQUEST_QUEUED : REQUEST_REFUSED;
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
    Request r;
    r.take(trf(r.text, sizeof r.text, QV_REQUEST_HEAD "qvsec.sv" QV_REQUEST_TAIL "1\"", sv.transferKey, 'S'));
    return send(game, to, r);
}

FileRequestResult sendFirstPatternRequest(stQvSv* game, stSvSecurity& to) {
    Request r;
    r.take(trf(r.text, sizeof r.text, QV_REQUEST_HEAD "qvpat.1" QV_REQUEST_TAIL "1\"", sv.transferKey, 'S'));
    return send(game, to, r);
}

FileRequestResult sendNamedPatternRequest(stQvSv* game, stSvSecurity& to, const char* suffix) {
    Request r;
    r.take(trf(r.text, sizeof r.text, QV_REQUEST_HEAD "qvpat.%s" QV_REQUEST_TAIL "1\"", sv.transferKey, suffix,
               'S'));
    return send(game, to, r);
}
