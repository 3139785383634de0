/*
 * Routes a client message by its first letter through a table of handlers for 'A' to 'V', and
 * holds the handlers that print a client's text, pass on a query and mark a player ready. Handlers
 * receive the message with its letter still in front. They index the slots unchecked, relying on
 * sv_processMessagePacket to have tested the slot number.
 */
#include "protocol/client_messages.h"

#include <ctype.h>
#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "protocol/client_queries.h"
#include "protocol/message_letters.h"
#include "supervision/restriction_notice.h"

namespace {

constexpr size_t kGuidTailFrom = 28;

void clientMessageA(stQvSv* game, int slot, int, char* message) {
    const stSvSlot& s = sv.slots[slot];
    char text[1200];
    sv_print(game, 1, "[From #%d %s(%s) %s] %s", slot + 1, guidTail(s.guid), s.guidStatus, s.name,
             printableClientText(text, sizeof text, message + 1));
}

void clientMessageB(stQvSv* game, int slot, int length, char* message) {
    // Drops the outer letter from both pointer and length, so the query's own letter comes first.
    sv_processClientQuery(game, slot, length - 1, message + 1);
}

// A late datagram for a slot the player has left, or one that names a bot's
// slot, must not make a player in state OK of it.
bool readyCanApply(const stSvSlot& s) { return s.state != SLOT_PRE && s.state != SLOT_SBOT; }

void clientMessageD(stQvSv* game, int slot, int, char* message) {
    stSvSlot& s = sv.slots[slot];
    // A repeat in SLOT_OK ends here, so it cannot reset authCount or the time of the state change.
    if (s.state == SLOT_OK || !readyCanApply(s)) return;
    // Sent while the old state holds.
    if (!s.noticeSent) restrictionNotice(game, slot);
    s.state = SLOT_OK;
    s.authCount = 0;
    s.stateMs = localClockMs();
    s.osLetter = (char)toupper((unsigned char)message[1]);
    if (!s.nameReg[0].name[0]) {
        // The length of 3 passed below includes the closing NUL.
        static const char kAskNameClaims[3] = {'B', 'I', 0};
        queueClientText(game, slot, kAskNameClaims, 3);
    }
}

// Letters 'A' to 'V'; the letters of later handlers stay empty until they come.
const MessageHandler kLetters[22] = {
    clientMessageA, clientMessageB, nullptr,        clientMessageD, clientMessageE, clientMessageF, clientMessageG, clientMessageH,
    nullptr,        clientMessageJ, nullptr,        clientMessageL, clientMessageM, nullptr, clientMessageO, clientMessageP,
    clientMessageQ, clientMessageR, nullptr,        clientMessageT, clientMessageU, clientMessageV,
};

}  // namespace

const char* printableClientText(char* dst, int size, const char* text, char shown) {
    int i = 0;
    for (; i < size - 1 && text[i]; ++i) {
        unsigned char c = (unsigned char)text[i];
        dst[i] = c < 0x20 || c == 0x7F ? shown : (char)c;
    }
    dst[i] = 0;
    return dst;
}

// A 32-character GUID gives its last 4 characters; one of 28 or fewer gives an empty text.
const char* guidTail(const char* guid) {
    size_t n = strnlen(guid, 33);
    return n > kGuidTailFrom ? guid + kGuidTailFrom : guid + n;
}

int sv_processMessagePacket(stQvSv* game, int slot, int length, char* message) {
    if (slot < 0 || slot >= QV_SLOTS || !message) return 1;
    // The signed view makes characters below 'A' negative: '@' gives -1, 'A' 0 and 'V' 21. Letters
    // without a handler are ignored but still return 1, so they count as taken.
    signed char letter = (signed char)(unsigned char)((unsigned char)message[0] - 'A');
    if (letter >= 0 && letter < 22 && kLetters[(int)letter]) kLetters[(int)letter](game, slot, length, message);
    return 1;
}
