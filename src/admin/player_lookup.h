// Naming and showing players: the lookup of an administrator's player
// argument, the stripped form in which names are compared, the state texts,
// the name-registration lines and the qv_sv_Plist listing.
#ifndef QV_ADMIN_PLAYER_LOOKUP_H
#define QV_ADMIN_PLAYER_LOOKUP_H

#include <stdint.h>

#include "qv/qvsv.h"

// A slot number 1 to 64 or a part of one player's name; the slot index, or
// -1 after saying why.
int findPlayer(stQvSv* game, const char* text);
// The name without colour codes, at most 31 characters, in strippedName;
// valid until the next call.
const char* stripColourCodes(const char* name);
// Exactly four characters.
const char* slotStateName(int state);

struct stSvRegisteredLines {
    int count;
    char text[3][192];
};
// One line for each of the slot's name registrations that holds something.
void registeredNameLines(int slot, stSvRegisteredLines* out);

struct stSvSlot;
// Agent exchanges per minute since the slot's last state change, in tenths.
int64_t authRateTenths(const stSvSlot& s, int32_t now);
// The slot's screenshot requests of the last ten minutes (0 to 3).
int recentScreenshots(const stSvSlot& s, int32_t now);

// qv_sv_Plist: `args` is the command line after its first token ("stat"
// adds each player's score text), or null.
void qv_sv_Plist(stQvSv* game, const char* args);

struct stSvCmdArgs;
void cmdPlist(const stSvCmdArgs& args);

#endif
