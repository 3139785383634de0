// The messages inside client packets, told by their first letter.
#ifndef QV_PROTOCOL_CLIENT_MESSAGES_H
#define QV_PROTOCOL_CLIENT_MESSAGES_H

#include "qv/qvsv.h"

// Always 1: a message that breaks a rule is dropped, not offered again.
// slot is 0..63; message is NUL-terminated at message[length].
int sv_processMessagePacket(stQvSv* game, int slot, int length, char* message);

// A text from a datagram as it may be printed: bytes below 0x20 and 0x7F
// shown as `shown`, cut to size. Returns dst.
const char* printableClientText(char* dst, int size, const char* text, char shown = '.');

// The GUID tail that names a player in console lines: the GUID from its
// 29th character on, empty for a shorter one.
const char* guidTail(const char* guid);

#endif
