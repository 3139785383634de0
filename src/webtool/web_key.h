// The web key: its check on every request, the token that pages carry in
// its place, and the Login Screen for a missing or wrong one.
#ifndef QV_WEBTOOL_WEB_KEY_H
#define QV_WEBTOOL_WEB_KEY_H

#include "qv/qvsv.h"

struct stSvPage;

// qv_sv_httpKey, or the rcon password read at the connection while the
// setting is empty.
const char* webKeyInForce();

// None when the request's webkey field holds the key or its token; else the
// page, now the Login Screen with the bad-key message.
stSvPage* checkWebKey(stQvSv* game, stSvPage* page);

// 32 upper-case hex digits into out (33 bytes): a token that changes with
// every load of the module, so an old page stops working at a reload.
void webKeyDigest(const char* key, char* out);

stSvPage* buildLoginScreen(stQvSv* game, stSvPage* page, const char* message);

#endif
