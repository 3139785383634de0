// Framing of every text sent to the players' client modules: plain with the
// session id, or scrambled with the slot's packet key once it has one.
#ifndef QV_ADMIN_CLIENT_TEXT_H
#define QV_ADMIN_CLIENT_TEXT_H

#include <stdint.h>

#include "qv/qvsv.h"

// Framed bytes of one text: the text and its NUL, cut to this.
#define QV_CLIENT_TEXT_MAX 1100

// slot 0..63: that player, if reachable; a negative slot: every slot in use.
void queueClientText(stQvSv* game, int slot, const char* text);
// The same for raw bytes, framed exactly (no terminator added).
void queueClientText(stQvSv* game, int slot, const void* data, int length);
uint32_t textIntegrityWord(const void* text, int n);

#endif
