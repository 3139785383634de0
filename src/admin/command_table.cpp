/*
 * Ties typed command names to their handlers through two constant arrays. Console completion walks
 * commandTable for names and help texts; findCommand in the command processor scans
 * commandDispatch from the top and compares the whole first word without case. The dispatch takes
 * many of its names from the first array by number, so those spellings are kept in one place. The
 * upper-case names written straight into it can be typed, but this table does not offer them for
 * completion. Both arrays are constant expressions, so no set-up call has to come first.
 */
#include "admin/command_table.h"

#include "admin/ban_list.h"
#include "admin/command_processor.h"
#include "admin/bad_names.h"
#include "admin/config_files.h"
#include "admin/cvar_queries.h"
#include "admin/cvar_ranges.h"
#include "admin/kick.h"
#include "admin/md5_tool.h"
#include "admin/name_locks.h"
#include "admin/other_commands.h"
#include "admin/player_lookup.h"
#include "admin/power.h"
#include "admin/protected_names.h"
#include "admin/rcon_filters.h"
#include "admin/reservations.h"
#include "admin/screenshots.h"
#include "admin/tasks.h"

// A row's position is its identity, because named() refers to it by number: row 31 is
// qv_sv_BanGuid. Inserting or removing a row in the middle shifts the later numbers and ties
// handlers to the wrong names, with no compile error. A new row therefore belongs just before the
// null row, with QV_COMMAND_TABLE_SIZE raised by one. Completion stops at the first null name, so
// no real row may follow one. Among these rows "qv_sv_BanL" fits both BanList and BanLoad, while
// "qv_sv_BanLi" fits BanList alone.
constexpr stSvCommandHelp commandTable[QV_COMMAND_TABLE_SIZE + 1] = {
    {"qv_sv_Enable", "- Enable Quorvane"},
    {"qv_sv_Disable", "- Disable Quorvane"},
    {"qv_sv_Load", "[filename] - Load QV config file"},
    {"qv_sv_Ver", "- Display current QV Server version information"},
    {"qv_sv_Plist", "- Display list of currently connected players"},
    {"qv_sv_BanList", "[optional search text] - Display list of bans/kicks"},
    {"qv_sv_Ban", "[slot # /name] [reason | private] - Perm Ban from Server"},
    {"qv_sv_Kick", "[slot # /name] [minutes] [reason | private] - Kick from Server"},
    {"qv_sv_GetSs", "[slot # or \"search text\"] - Request Screenshot(s)"},
    {"qv_sv_BadName", "[grace seconds] [banned text] - Add Badname"},
    {"qv_sv_BadNameList", "- Display list of Bad Names"},
    {"qv_sv_BadNameDel", "[slot #] - Delete Bad Name"},
    {"qv_sv_CvarList", "- Display list of allowed Cvar Ranges"},
    {"qv_sv_CvarVal", "[Cvar name] [player] - Request value of Cvar"},
    {"qv_sv_Cvar", "[Cvar name] [type] [range] - Add Cvar Range"},
    {"qv_sv_BindSrch", "[search text] [player] - Request matching binds"},
    {"qv_sv_CvarSrch", "[search text] [player] - Request matching Cvars"},
    {"qv_sv_CvarUser", "[player] - Request list of user-defined Cvars"},
    {"qv_sv_CvarChanged", "[player] - Request list of non-default Cvars"},
    {"qv_sv_WriteCfg", "[filename (default=qvsv.cfg)] - Save settings"},
    {"qv_sv_BanEmpty", "- Empties ban list in memory"},
    {"qv_sv_BanLoad", "[optional filename] - loads bans from file"},
    {"qv_sv_UnBan", "[ban slot #] - unbans a guid in memory"},
    {"qv_sv_ReBan", "[ban slot #] - rebans an unbanned guid in memory"},
    {"qv_sv_UpdBanFile", "[optional filename] - updates ban file"},
    {"qv_sv_CvarEmpty", "- Empties cvar list in memory"},
    {"qv_sv_CvarDel", "[Cvar slot #] - removes a cvar check from memory"},
    {"qv_sv_Restart", "- Restart QV Server"},
    {"qv_sv_Update", "- Force QV Server to check for Updates"},
    {"qv_sv_Power", "[slot #] [power rating] - add player power record"},
    {"qv_sv_BanGuid", "[guid] [name] [ip] [reason]"},
    {"qv_sv_UnbanGuid", "[guid]"},
    {"qv_sv_PowerList", "[guid/name filter]"},
    {"qv_sv_PowerPoints", "[player power slot #] [points]"},
    {nullptr, nullptr},
};

namespace {

// A command of the named table, by its number there (from 1).
constexpr stSvCommand named(int number, stSvCommandHandler handler, int flags = 0) {
    // Numbers start at 1 and the array at 0: named(33, cmdPowerList) reads commandTable[32],
    // qv_sv_PowerList. The valid range is 1 to 34. In the constant dispatch 0 or 36 does not
    // compile, but 35 does: it reads the null row, and findCommand would pass that null name to
    // strlen. Numbers need not rise along the dispatch; 33 and 34 stand before 31 and 32. With
    // flags left at 0 the processor refuses the command while the server is disabled. qv_sv_Enable
    // alone passes CMD_WHILE_DISABLED, since otherwise no command could turn a disabled server on.
    return {commandTable[number - 1].name, handler, flags};
}

// A command whose name the dispatch alone knows; it has no help text.
constexpr stSvCommand unnamed(const char* name, stSvCommandHandler handler) { return {name, handler, 0}; }

}  // namespace

// The order of tests; a later command takes its row here, in place.
constexpr stSvCommand commandDispatch[QV_COMMAND_COUNT] = {
    named(1, cmdEnable, CMD_WHILE_DISABLED),  // qv_sv_Enable
    named(2, cmdDisable),                     // qv_sv_Disable
    named(3, cmdLoad),                        // qv_sv_Load
    named(4, cmdVersion),                     // qv_sv_Ver
    named(5, cmdPlist),                       // qv_sv_Plist
    named(6, cmdBanList),                     // qv_sv_BanList
    named(7, cmdBan),                         // qv_sv_Ban
    named(8, cmdKick),                        // qv_sv_Kick
    named(9, cmdGetSs),                       // qv_sv_GetSs
    named(10, cmdBadName),                    // qv_sv_BadName
    named(11, cmdBadNameList),                // qv_sv_BadNameList
    named(12, cmdBadNameDel),                 // qv_sv_BadNameDel
    unnamed("QV_SV_BADNAMEEMPTY", cmdBadNameEmpty),
    named(13, cmdCvarList),  // qv_sv_CvarList
    named(14, cmdCvarVal),  // qv_sv_CvarVal
    unnamed("QV_SV_CVAR=", cmdCvarVal),
    named(15, cmdCvar),  // qv_sv_Cvar
    named(16, cmdBindSrch),  // qv_sv_BindSrch
    unnamed("QV_SV_BIND?", cmdBindSrch),
    named(17, cmdCvarSrch),  // qv_sv_CvarSrch
    unnamed("QV_SV_CVAR?", cmdCvarSrch),
    named(18, cmdCvarUser),  // qv_sv_CvarUser
    named(19, cmdCvarChanged),  // qv_sv_CvarChanged
    named(20, cmdWriteCfg),  // qv_sv_WriteCfg
    named(21, cmdBanEmpty),    // qv_sv_BanEmpty
    named(22, cmdBanLoad),     // qv_sv_BanLoad
    named(23, cmdUnBan),       // qv_sv_UnBan
    named(24, cmdReBan),       // qv_sv_ReBan
    named(25, cmdUpdBanFile),  // qv_sv_UpdBanFile
    named(26, cmdCvarEmpty),  // qv_sv_CvarEmpty
    named(27, cmdCvarDel),  // qv_sv_CvarDel
    named(28, cmdRestart),  // qv_sv_Restart
    named(29, cmdUpdate),   // qv_sv_Update
    named(30, cmdPower),  // qv_sv_Power
    named(33, cmdPowerList),  // qv_sv_PowerList
    named(34, cmdPowerPoints),  // qv_sv_PowerPoints
    named(31, cmdBanGuid),     // qv_sv_BanGuid
    named(32, cmdUnbanGuid),   // qv_sv_UnbanGuid
    unnamed("QV_SV_BANMASK", cmdBanMask),
    unnamed("QV_SV_ENABLEKICKS", cmdEnableKicks),
    unnamed("QV_SV_PROTECTNAME", cmdProtectName),
    unnamed("QV_SV_PROTECTTAG", cmdProtectTag),
    unnamed("QV_SV_TASK", cmdTask),
    unnamed("QV_SV_TLIST", cmdTaskList),
    unnamed("QV_SV_TASKDEL", cmdTaskDelete),
    unnamed("QV_SV_TASKEMPTY", cmdTaskEmpty),
    unnamed("QV_SV_RCON", cmdRcon),
    unnamed("QV_SV_RLIST", cmdRconList),
    unnamed("QV_SV_NAMELOCK", cmdNameLock),
    unnamed("QV_SV_NAMELOCKLIST", cmdNameLockList),
    unnamed("QV_SV_NAMELOCKEMPTY", cmdNameLockEmpty),
    unnamed("QV_SV_NEWLOG", cmdNewLog),
    unnamed("QV_SV_SAY", cmdSay),
    unnamed("QV_SV_RESERVE", cmdReserve),
    unnamed("QV_SV_INIT", cmdInit),
    unnamed("QV_SV_MD5TOOL", cmdMd5Tool),
    unnamed("QV_SV_MD5TOOLLIST", cmdMd5ToolList),
    unnamed("QV_SV_MD5TOOLDEL", cmdMd5ToolDelete),
    unnamed("QV_SV_MD5TOOLEMPTY", cmdMd5ToolEmpty),
    unnamed("QV_SV_SETSVVER", cmdSetServerVersion),
    unnamed("QV_SV_SETCLVER", cmdSetClientVersion),
    unnamed("QV_SV_SETAGVER", cmdSetAgentVersion),
    unnamed("QV_SV_IPGUARD", cmdIpGuard),
    unnamed("QV_SV_HOMEPATH", cmdHomePath),
};
