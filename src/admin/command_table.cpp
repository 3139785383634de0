#include "admin/command_table.h"

#include "admin/ban_list.h"
#include "admin/command_processor.h"
#include "admin/kick.h"
#include "admin/player_lookup.h"
#include "admin/reservations.h"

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
    named(9, nullptr),                        // qv_sv_GetSs
    named(10, nullptr),                       // qv_sv_BadName
    named(11, nullptr),                       // qv_sv_BadNameList
    named(12, nullptr),                       // qv_sv_BadNameDel
    unnamed("QV_SV_BADNAMEEMPTY", nullptr),
    named(13, nullptr),  // qv_sv_CvarList
    named(14, nullptr),  // qv_sv_CvarVal
    unnamed("QV_SV_CVAR=", nullptr),
    named(15, nullptr),  // qv_sv_Cvar
    named(16, nullptr),  // qv_sv_BindSrch
    unnamed("QV_SV_BIND?", nullptr),
    named(17, nullptr),  // qv_sv_CvarSrch
    unnamed("QV_SV_CVAR?", nullptr),
    named(18, nullptr),  // qv_sv_CvarUser
    named(19, nullptr),  // qv_sv_CvarChanged
    named(20, nullptr),  // qv_sv_WriteCfg
    named(21, cmdBanEmpty),    // qv_sv_BanEmpty
    named(22, cmdBanLoad),     // qv_sv_BanLoad
    named(23, cmdUnBan),       // qv_sv_UnBan
    named(24, cmdReBan),       // qv_sv_ReBan
    named(25, cmdUpdBanFile),  // qv_sv_UpdBanFile
    named(26, nullptr),  // qv_sv_CvarEmpty
    named(27, nullptr),  // qv_sv_CvarDel
    named(28, nullptr),  // qv_sv_Restart
    named(29, nullptr),  // qv_sv_Update
    named(30, nullptr),  // qv_sv_Power
    named(33, nullptr),  // qv_sv_PowerList
    named(34, nullptr),  // qv_sv_PowerPoints
    named(31, cmdBanGuid),     // qv_sv_BanGuid
    named(32, cmdUnbanGuid),   // qv_sv_UnbanGuid
    unnamed("QV_SV_BANMASK", cmdBanMask),
    unnamed("QV_SV_ENABLEKICKS", nullptr),
    unnamed("QV_SV_PROTECTNAME", nullptr),
    unnamed("QV_SV_PROTECTTAG", nullptr),
    unnamed("QV_SV_TASK", nullptr),
    unnamed("QV_SV_TLIST", nullptr),
    unnamed("QV_SV_TASKDEL", nullptr),
    unnamed("QV_SV_TASKEMPTY", nullptr),
    unnamed("QV_SV_RCON", nullptr),
    unnamed("QV_SV_RLIST", nullptr),
    unnamed("QV_SV_NAMELOCK", nullptr),
    unnamed("QV_SV_NAMELOCKLIST", nullptr),
    unnamed("QV_SV_NAMELOCKEMPTY", nullptr),
    unnamed("QV_SV_NEWLOG", nullptr),
    unnamed("QV_SV_SAY", nullptr),
    unnamed("QV_SV_RESERVE", cmdReserve),
    unnamed("QV_SV_INIT", nullptr),
    unnamed("QV_SV_MD5TOOL", nullptr),
    unnamed("QV_SV_MD5TOOLLIST", nullptr),
    unnamed("QV_SV_MD5TOOLDEL", nullptr),
    unnamed("QV_SV_MD5TOOLEMPTY", nullptr),
    unnamed("QV_SV_SETSVVER", nullptr),
    unnamed("QV_SV_SETCLVER", nullptr),
    unnamed("QV_SV_SETAGVER", nullptr),
    unnamed("QV_SV_IPGUARD", nullptr),
    unnamed("QV_SV_HOMEPATH", nullptr),
};
