// The two framings in which a player's client module sends its messages:
// plain with the session id, scrambled with the slot's packet key.
#ifndef QV_PROTOCOL_CLIENT_CHANNEL_H
#define QV_PROTOCOL_CLIENT_CHANNEL_H

#include "qv/qvsv.h"

// 1 taken (or not from a player slot), 0 refused: the event queue offers a
// refused packet again while its retries last.
int clientPacketP(stQvSv* game, int slot, int len, char* pkt);
int clientPacketE(stQvSv* game, int slot, int len, char* pkt);

#endif
