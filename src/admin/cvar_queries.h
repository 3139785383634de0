// Queries to chosen players' client modules about their cvars and binds:
// each command only queues a short 'B' text to every player its argument
// fits; the answers arrive later as client messages.
#ifndef QV_ADMIN_CVAR_QUERIES_H
#define QV_ADMIN_CVAR_QUERIES_H

struct stSvCmdArgs;
// qv_sv_CvarVal and QV_SV_CVAR=
void cmdCvarVal(const stSvCmdArgs& args);
// qv_sv_BindSrch and QV_SV_BIND?
void cmdBindSrch(const stSvCmdArgs& args);
// qv_sv_CvarSrch and QV_SV_CVAR?
void cmdCvarSrch(const stSvCmdArgs& args);
void cmdCvarUser(const stSvCmdArgs& args);
void cmdCvarChanged(const stSvCmdArgs& args);

#endif
