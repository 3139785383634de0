// The bad-name list: texts that no player name may contain, each with the
// grace period in which a player may still change the name.
#ifndef QV_ADMIN_BAD_NAMES_H
#define QV_ADMIN_BAD_NAMES_H

#include <stdio.h>

struct stSvCmdArgs;

// The position of the first live entry whose text occurs in `upperName`
// (a colour-stripped name in upper case), or -1.
int findBadName(const char* upperName);

// The bad-name section of qvsv.cfg, one command line per live entry.
void writeBadNameSection(FILE* f);

// qv_sv_BadName [grace seconds] [banned text]
void cmdBadName(const stSvCmdArgs& args);
// qv_sv_BadNameList
void cmdBadNameList(const stSvCmdArgs& args);
// qv_sv_BadNameDel [slot #]
void cmdBadNameDel(const stSvCmdArgs& args);
// QV_SV_BADNAMEEMPTY
void cmdBadNameEmpty(const stSvCmdArgs& args);

#endif
