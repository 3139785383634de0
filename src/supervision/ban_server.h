// The link to the ban server: the hello that asks to be registered (and,
// once registered, keeps the registration alive) and the scrambled reports
// of cheat-class violations. The server's configuration reply fills
// sv.banToken and sv.banKey; a token not empty means registered.
#ifndef QV_SUPERVISION_BAN_SERVER_H
#define QV_SUPERVISION_BAN_SERVER_H

#include <stdint.h>

#include "qv/qvsv.h"

#define QV_BAN_SERVER_PORT 24340

// The hello to the ban server, in passes with a player connected.
void banServerHello(stQvSv* game, int32_t now);
// One violation report for slot 0..63; 1 when it was built and handed to
// the outbound queue (whatever the queue then did), else 0.
int banServerReport(stQvSv* game, int slot, int code);
// Asks the ban server about the player in slot 0..63; the caller checks
// that the module is registered.
void banServerQuery(stQvSv* game, int slot);

#endif
