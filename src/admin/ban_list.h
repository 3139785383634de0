// The ban list: kicks and bans keyed by a GUID or by "MASK" and an address
// prefix, the ban file qvbans.dat that journals the bans, and the console
// commands that show and change both.
#ifndef QV_ADMIN_BAN_LIST_H
#define QV_ADMIN_BAN_LIST_H

#include <stdint.h>

#include "qv/qvsv.h"

// The longest kick the clock can time: its minutes x 60000 stay below 2^31 ms.
#define QV_KICK_MINUTES_MAX 35791
// Ban-file lines are read at most this long, CR LF included.
#define QV_BAN_LINE_MAX 2047
#define QV_BAN_KEY_MAX 32

// minutes > 0: a kick of that many minutes; 0 or less: a ban, which is also
// appended to qvbans.dat. The entry's position, or -1 when refused (a ban
// in force on the key, or no room).
int addBanRecord(const char* key, const char* name, const char* address, const char* reason, int minutes);
// Appends one ban per record line of the file; the number appended.
int loadBanFile(const char* path);
// Sets the first byte of each record line to its entries' state ('[' in
// force, ';' lifted) and prints the count; the number of lines changed.
int updateBanFile(stQvSv* game, const char* path);

// The first entry, in list order, whose key equals this one without case;
// -1 when there is none.
int banFind(const char* key);
// The whole minutes left of the kick that keeps `key` out, -1 for a ban in
// force, 0 when nothing does (the key compared as the journals keep it).
int banMinutesLeft(const char* key);
// The next entry after `position` with the same key, or -1.
int banFindNext(int position);
// The first mask entry in force whose mask begins the address (without
// case); -1 when there is none.
int banMaskFor(const char* address);
// Frees every text and forgets every entry; the storage stays.
void banListEmpty();
// Frees the texts and the storage too: the list as the module was built.
void banListRelease();
// A ban (minutes 0 or below) that has not been lifted.
bool banInForce(int position);

// A number read digit by digit from a token, '-' skipped, up to the first
// other character; it stops growing at `cap` instead of wrapping.
int digitsValueCapped(const char* text, int length, int cap);

struct stSvCmdArgs;
void cmdBanList(const stSvCmdArgs& args);
void cmdBanEmpty(const stSvCmdArgs& args);
void cmdBanLoad(const stSvCmdArgs& args);
void cmdUnBan(const stSvCmdArgs& args);
void cmdReBan(const stSvCmdArgs& args);
void cmdUpdBanFile(const stSvCmdArgs& args);
void cmdBanGuid(const stSvCmdArgs& args);
void cmdUnbanGuid(const stSvCmdArgs& args);
void cmdBanMask(const stSvCmdArgs& args);

#endif
