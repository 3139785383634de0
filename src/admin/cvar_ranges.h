// The cvar range list: the server's rules on the values of the players'
// cvars, kept with qv_sv_Cvar, qv_sv_CvarList, qv_sv_CvarDel and
// qv_sv_CvarEmpty, shown to the console and to the players' clients by
// listCvarRanges, and saved as qv_sv_cvar lines in qvsv.cfg.
#ifndef QV_ADMIN_CVAR_RANGES_H
#define QV_ADMIN_CVAR_RANGES_H

#include <stdio.h>

#include "qv/qvsv.h"

enum { CVAR_DELETED = 0, CVAR_IN = 1, CVAR_OUT = 2, CVAR_INCLUDE = 21, CVAR_EXCLUDE = 22 };
// Types up to this are numeric tests, the ones above it text tests.
#define CVAR_LAST_NUMERIC 20

#define QV_BOUND_TEXT 50

// "IN", "OUT", "INCLUDE", "EXCLUDE", or "???".
const char* cvarTypeName(int type);
// A bound as echoes, listings and qvsv.cfg show it: six decimals, trailing
// zeros and a trailing point removed.
const char* cvarBoundText(double bound, char (&out)[QV_BOUND_TEXT]);

// slot -1: the console; else one player's client. start -1: the whole
// list; else the 0-based position a client asked from.
void listCvarRanges(stQvSv* game, int slot, int start);

// The entry lines of the cvar range section of qvsv.cfg, one command line
// per live entry; the section header and its emptying line are the
// writer's.
void writeCvarRangeSection(FILE* f);

struct stSvCmdArgs;
void cmdCvar(const stSvCmdArgs& args);
void cmdCvarList(const stSvCmdArgs& args);
void cmdCvarDel(const stSvCmdArgs& args);
void cmdCvarEmpty(const stSvCmdArgs& args);

#endif
