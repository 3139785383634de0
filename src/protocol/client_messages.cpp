#include "protocol/client_messages.h"

#include <string.h>

stSvMessageSeen lastMessageSeen;

int sv_processMessagePacket(stQvSv*, int slot, int length, char* message) {
    ++lastMessageSeen.count;
    lastMessageSeen.slot = slot;
    lastMessageSeen.length = length;
    size_t n = length > 0 ? (size_t)length : 0;
    if (n > sizeof lastMessageSeen.text - 1) n = sizeof lastMessageSeen.text - 1;
    memcpy(lastMessageSeen.text, message, n);
    lastMessageSeen.text[n] = 0;
    return 1;
}
