/*
 * Decides whether a request may act, and builds the Login Screen for one that may not. A request
 * passes with the web key itself or with a token, an MD5 digest over a random secret and the key.
 * The secret lives in the shared state sv and is drawn when the first digest is needed, so tokens
 * stay good as long as it does.
 */
#include "webtool/web_key.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <string.h>

#include "base/digest.h"
#include "base/print.h"
#include "base/random.h"
#include "base/state.h"
#include "base/text.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

// The web tool's own start words, so no other digest of the module can be
// offered as a token.
const uint32_t kTokenStart[4] = {0x5a3c96e1u, 0x0f7b2d48u, 0xc6e1a937u, 0x83d45f02u};

const char kBadKey[] = "<b><i>* BAD KEY *</i></b>";

// Looks at all 32 digits even after a difference, so the time taken does not tell how many were
// right. Lower-case digits pass too.
bool sameToken(const char* value, size_t valueLength, const char* token) {
    if (valueLength < 32) return false;
    unsigned diff = 0;
    for (int i = 0; i < 32; ++i) diff |= (unsigned)(toupper((unsigned char)value[i]) ^ (unsigned char)token[i]);
    return diff == 0;
}

bool keyGood(const char* request) {
    const char* key = webKeyInForce();
    // With no key set at all, nobody gets in.
    if (!key[0]) return false;
    const char* field = findFormField(request, "webkey");
    if (!field) return false;
    const char* value = field + 6;
    while (*value == ' ') ++value;
    if (*value == '=') ++value;
    while (*value == ' ') ++value;
    // The value runs to the end of its line, so a key may hold blanks.
    size_t length = strcspn(value, "\r\n");
    char token[33];
    webKeyDigest(key, token);
    bool exact = length > 0 && sameSecret(value, length, key);
    bool byToken = sameToken(value, length, token);
    return exact || byToken;
}

}  // namespace

const char* webKeyInForce() { return sv.qv_sv_httpKey[0] ? sv.qv_sv_httpKey : sv.httpRconKey; }

stSvPage* checkWebKey(stQvSv* game, stSvPage* page) {
    if (keyGood(page->text)) return nullptr;
    char address[INET_ADDRSTRLEN] = "";
    char peer[64] = "";
    if (inet_ntop(AF_INET, &sv.httpPeerAddr.sin_addr, address, sizeof address))
        trf(peer, sizeof peer, "%s:%d", address, (int)ntohs(sv.httpPeerAddr.sin_port));
    sv_print(game, 0, "Bad Web Key sent from %s", peer);
    return buildLoginScreen(game, page, kBadKey);
}

void webKeyDigest(const char* key, char* out) {
    // A second draw would void the tokens in pages already handed out.
    if (!sv.httpKeySecretDrawn) {
        secureRandomBytes(sv.httpKeySecret, sizeof sv.httpKeySecret);
        sv.httpKeySecretDrawn = 1;
    }
    stSvMd5 m;
    md5Start(m, kTokenStart);
    md5Feed(m, sv.httpKeySecret, sizeof sv.httpKeySecret);
    md5Feed(m, key, strlen(key) + 1);
    unsigned char digest[16];
    md5Finish(m, digest);
    digestText(digest, out);
}

stSvPage* buildLoginScreen(stQvSv* game, stSvPage* page, const char* message) {
    // No refresh query, so this page carries no token.
    httpPageHead(game, page, "Login Screen", nullptr, "");
    pageAdd(page, "<table border=0>\n");
    pageAdd(page, "<tr><td>Web Key</td><td><input type=password name=webkey maxlength=127 size=35 value=\"\"></td></tr>\n");
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page, "</table>\n");
    httpPageFoot(page, message);
    return page;
}
