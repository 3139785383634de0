// Every setting as the administrator sees it, in the order lines are
// offered to them: kind, bounds, default, help text and the file that keeps it.
#ifndef QV_TEST_SETTING_CASES_H
#define QV_TEST_SETTING_CASES_H

namespace cases {

// The kind cannot be worked out from the bounds: the YESNO rows run from 0 to 1, but so do INT
// rows such as qv_sv_extChar and qv_sv_lan.
enum Kind { INT, YESNO, TEXT };
// NONE goes with place 0 and an empty help text. DAT marks the two running serial numbers,
// qv_sv_LogNext and qv_sv_SsNext, and LOG_CFG the four remote log settings at the end of the
// table. The faults namespace has a NONE too, so code that opens both namespaces must qualify it.
enum Saved { NONE, CFG, LOG_CFG, DAT };

// The rows are filled by position, so the order of the fields is part of the table. Swapping lower
// and upper here would still compile, both being int, and would turn the ranges round.
struct Setting {
    // Points at a string literal, as def and help do, so a row owns no memory and can be copied
    // freely.
    const char* name;
    // Decides how the bounds are read: as a range of values for INT and YESNO, as a length for
    // TEXT.
    Kind kind;
    // Inclusive, and it can be negative: qv_sv_scoreKick runs from -20 to 0 and qv_sv_SsXpct
    // starts at -1. TEXT rows have 0 here.
    int lower;
    // Inclusive as well: qv_sv_CvarUserPulse has its upper bound, 99, as its default. A text
    // length leaves out the NUL, so the colour FFFFFF just fills its limit of 6.
    int upper;  // text: maximum length
    // Kept as text for numbers too. It need not lie within the bounds: qv_sv_LogNext has "0"
    // although its lower bound is 1.
    const char* def;
    // Set for two keys and a password: qv_sv_httpKey, qv_sv_localkey and qv_sv_LogPw. It does not
    // depend on place, since qv_sv_localkey has place 0.
    bool hidden;
    // The non-zero places run from 1 to 46 without gap or repeat, but not in row order:
    // qv_sv_dupNameGrace has 42 and stands before the rows with 40 and 41. An index into this
    // array is therefore no substitute for it.
    int place;         // in the named table; 0 = compared by name alone
    const char* help;  // "" when none
    Saved saved;
};

// The array takes its size from the rows, so a new setting needs just its row, at the right point
// in the order, and an unused place if it has one. The ranges of qv_sv_AutoSsFrom and
// qv_sv_AutoSsTo meet at 300, so values within bounds cannot cross. qv_sv_SsFloor and
// qv_sv_SsCeiling share the range 1 to 999999, where they can.
inline const Setting kSettings[] = {
    {"qv_sv_MsgPrefix", TEXT, 0, 31, "^3Quorvane Server", false, 1, "[QV Message Prefix (default=^3Quorvane Client)]", CFG},
    {"qv_sv_MaxDlRate", INT, 1, 4, "4", false, 2, "[KB/sec requested per file (default=4)]", CFG},
    {"qv_sv_MaxConDls", INT, 1, 6, "1", false, 3, "[concurrent downloads (default=1)]", CFG},
    {"qv_sv_maxConUpdates", INT, 2, 64, "12", false, 0, "", NONE},
    {"qv_sv_KickLen", INT, 0, 60, "2", false, 4, "[minutes (default=2)]", CFG},
    {"qv_sv_CvarFreq", INT, 2, 10, "6", false, 5, "[# of range checks per minute]", CFG},
    {"qv_sv_CvarLogging", INT, 0, 3, "1", false, 6, "[1=Reg. Log, 2=Var Log, 3=Both, 0=Neither]", CFG},
    {"qv_sv_CvarWalk", INT, 0, 4, "1", false, 7, "[0=disabled, 1-4=Walk through obtained Cvar lists]", CFG},
    {"qv_sv_CvarUserPulse", INT, 10, 99, "99", false, 8, "[How often (in min.) to auto-send CvarUser command]", CFG},
    {"qv_sv_CvarChangedPulse", INT, 10, 99, "99", false, 9, "[How often (in min.) to auto-send CvarChanged command]", CFG},
    {"qv_sv_CQC", YESNO, 0, 1, "1", false, 10, "[0=No, 1=Yes (default=1)]", CFG},
    {"qv_sv_LogSync", YESNO, 0, 1, "0", false, 11, "[0=No, 1=Yes (default=0)]", CFG},
    {"qv_sv_LogCeiling", INT, 10, 999999, "1000", false, 12, "[High log filename serial #]", CFG},
    {"qv_sv_LogNext", INT, 1, 999999, "0", false, 13, "[Next log filename serial #]", DAT},
    {"qv_sv_SsFloor", INT, 1, 999999, "1", false, 14, "[Low screenshot filename serial #]", CFG},
    {"qv_sv_SsCeiling", INT, 1, 999999, "100", false, 15, "[High screenshot filename serial #]", CFG},
    {"qv_sv_SsNext", INT, 0, 999999, "0", false, 16, "[Next screenshot filename serial #]", DAT},
    {"qv_sv_SsCmd", TEXT, 0, 255, "", false, 17, "[Filename of system command to run after screenshots]", CFG},
    {"qv_sv_SsWidth", INT, 10, 4096, "320", false, 18, "[Requested pixel width of remote screenshots]", CFG},
    {"qv_sv_SsHeight", INT, 10, 4096, "240", false, 19, "[Requested pixel height of remote screenshots]", CFG},
    {"qv_sv_SsXpct", INT, -1, 100, "50", false, 20, "[Percentage across screen for remote screenshots]", CFG},
    {"qv_sv_SsYpct", INT, -1, 100, "50", false, 21, "[Percentage down screen for remote screenshots]", CFG},
    {"qv_sv_SsSrate", INT, 0, 4, "1", false, 22, "[Sample Rate for remote screenshots]", CFG},
    {"qv_sv_SsDelay", INT, 0, 60, "0", false, 23, "[Maximum delay client waits before capturing screenshot]", CFG},
    {"qv_sv_SsPath", TEXT, 0, 241, "", false, 24, "[Path where remote screenshots are saved]", CFG},
    {"qv_sv_AutoSsFrom", INT, 30, 300, "60", false, 25, "[Minimum # of seconds to wait before requesting next ss]", CFG},
    {"qv_sv_AutoSsTo", INT, 300, 1500, "1200", false, 26, "[Maximum # of seconds to wait before requesting next ss]", CFG},
    {"qv_sv_AutoSs", YESNO, 0, 1, "0", false, 27, "[0=No, 1=Yes (default=0)]", CFG},
    {"qv_sv_Sleep", INT, 20, 100, "60", false, 28, "[# of Milliseconds (default=60)]", CFG},
    {"qv_sv_PowerMin", INT, 1, 1000, "10", false, 29, "[power points]", CFG},
    {"qv_sv_PowerDef", INT, 0, 10, "1", false, 30, "[power points]", CFG},
    {"qv_sv_PowerKickLen", INT, 0, 60, "5", false, 31, "[minutes (default=5)]", CFG},
    {"qv_sv_httpPort", INT, 0, 65535, "0", false, 32, "[port #]", CFG},
    {"qv_sv_httpAddr", TEXT, 0, 127, "", false, 33, "[external IP Address]", CFG},
    {"qv_sv_httpRefresh", INT, 10, 999, "30", false, 34, "[seconds]", CFG},
    {"qv_sv_httpKey", TEXT, 0, 127, "", true, 35, "[key]", CFG},
    {"qv_sv_httpMaps", TEXT, 0, 1024, "", false, 36, "[map list (separate by spaces)]", CFG},
    {"qv_sv_httpColText1", TEXT, 0, 6, "FFFFFF", false, 0, "", NONE},
    {"qv_sv_httpColText2", TEXT, 0, 6, "0000FF", false, 0, "", NONE},
    {"qv_sv_httpColBack1", TEXT, 0, 6, "000000", false, 0, "", NONE},
    {"qv_sv_httpColBack2", TEXT, 0, 6, "808080", false, 0, "", NONE},
    {"qv_sv_httpColLine1", TEXT, 0, 6, "FF0000", false, 0, "", NONE},
    {"qv_sv_httpColLine2", TEXT, 0, 6, "0000FF", false, 0, "", NONE},
    {"qv_sv_httpColMsg", TEXT, 0, 6, "FF0000", false, 0, "", NONE},
    {"qv_sv_scoreKick", INT, -20, 0, "0", false, 37, "[minimum score (negative)]", CFG},
    {"qv_sv_changePeriod", INT, 1, 999, "999", false, 38, "[seconds]", CFG},
    {"qv_sv_changeMax", INT, 1, 50, "1", false, 39, "[max name changes allowed]", CFG},
    {"qv_sv_dupNameGrace", INT, 0, 90, "0", false, 42, "[seconds]", CFG},
    {"qv_sv_restrictions", INT, 0, 1, "1", false, 0, "", NONE},
    {"qv_sv_special", INT, 0, 31, "0", false, 0, "", NONE},
    {"qv_sv_autoUpdBan", INT, 0, 1, "0", false, 40, "[0=No, 1=Yes (default=0)]", CFG},
    {"qv_sv_extChar", INT, 0, 1, "0", false, 41, "[0=No, 1=Yes (default=0)]", CFG},
    {"qv_sv_emptyname", INT, 0, 1, "0", false, 0, "", NONE},
    {"qv_sv_logfloor", INT, 1, 999999, "1", false, 0, "", NONE},
    {"qv_sv_minname", INT, 0, 4, "0", false, 0, "", NONE},
    {"qv_sv_maxname", INT, 0, 32, "0", false, 0, "", NONE},
    {"qv_sv_updategrace", INT, 300, 1200, "600", false, 0, "", NONE},
    {"qv_sv_mod", INT, 0, 3, "0", false, 0, "", NONE},
    {"qv_sv_aliasfn", TEXT, 0, 255, "", false, 0, "", NONE},
    {"qv_sv_aliasautoload", INT, 0, 1, "0", false, 0, "", NONE},
    {"qv_sv_aliasmax", INT, 0, 99, "0", false, 0, "", NONE},
    {"qv_sv_aliasmaxenforce", INT, 0, 1, "0", false, 0, "", NONE},
    {"qv_sv_md5toolfreq", INT, 30, 300, "60", false, 0, "", NONE},
    {"qv_sv_debug", INT, 0, 32767, "0", false, 0, "", NONE},
    {"qv_sv_specname", TEXT, 0, 32, "", false, 0, "", NONE},
    {"qv_sv_lanmask", TEXT, 0, 32, "", false, 0, "", NONE},
    {"qv_sv_lan", INT, 0, 1, "0", false, 0, "", NONE},
    {"qv_sv_localkey", TEXT, 0, 32, "", true, 0, "", NONE},
    {"qv_sv_resExpiry", INT, 15, 300, "120", false, 0, "", NONE},
    {"qv_sv_LogUser", TEXT, 0, 31, "", false, 43, "[remote_log_username]", LOG_CFG},
    {"qv_sv_LogPw", TEXT, 0, 31, "", true, 44, "[remote_log_password]", LOG_CFG},
    {"qv_sv_LogAddr", TEXT, 0, 127, "", false, 45, "[remote_log_address]", LOG_CFG},
    {"qv_sv_LogPort", INT, 1, 65535, "24389", false, 46, "[remote_log_port]", LOG_CFG},
};

}  // namespace cases

#endif
