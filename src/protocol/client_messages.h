// The messages inside client packets, told by their first letter.
#ifndef QV_PROTOCOL_CLIENT_MESSAGES_H
#define QV_PROTOCOL_CLIENT_MESSAGES_H

#include <stdint.h>

#include "qv/qvsv.h"

// Always 1: a message that breaks a rule is dropped, not offered again.
// slot is 0..63; message is NUL-terminated at message[length].
int sv_processMessagePacket(stQvSv* game, int slot, int length, char* message);

// Until the letters are handled, the last message handed over is kept, so
// that the channel's hand-over can be watched.
struct stSvMessageSeen {
    int32_t count;
    int32_t slot;
    int32_t length;
    char text[128];  // cut; NUL-terminated
};
extern stSvMessageSeen lastMessageSeen;

#endif
