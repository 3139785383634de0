/*
 * Reads configuration scripts and writes the current settings back as scripts of the same kind.
 * Loading feeds a file line by line to sv_processCmd, whose load command can call loadConfigFile
 * again, so the depth passed along is what ends a file that loads itself. Saving looks up each
 * listed name in settingTable, prints it as a command line, adds the bad-name and cvar-range
 * sections, and puts the result in place through PrivateFile, where nothing replaces the old file
 * until commit().
 */
#include "admin/config_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "admin/bad_names.h"
#include "admin/command_processor.h"
#include "admin/command_table.h"
#include "admin/cvar_ranges.h"
#include "admin/settings.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// Each nested load adds 2: runLine passes depth + 1 and cmdLoad adds one more. A file started at
// depth 0 can thus reach files at 2 and 4, and a load at 6 is refused; from the console the depths
// are 1 and 3, and 5 is refused.
constexpr int kMaxDepth = 4;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Runs one line as read; comment lines are skipped whole.
void runLine(stQvSv* game, char* line, int depth) {
    while (isBlank(*line)) ++line;
    // One slash is enough here, while cutComment in the processor needs two.
    if (*line == ';' || *line == '/' || *line == '\\') return;
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    sv_processCmd(game, (int)n, line, depth + 1);
}

// Only a regular file is a script: a device or a pipe given as the name
// would never end, or block the game while it waits.
FILE* openScript(const char* path) {
    if (!path[0]) return nullptr;
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so the type test below
    // is reached.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE* f = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = fdopen(fd, "rb");
    // Once fdopen succeeds the stream owns the descriptor, and fclose closes it.
    if (!f) close(fd);
    return f;
}

// The settings of qvsv.cfg in the order of the file.
const char* const kCfgSettings[] = {
    "qv_sv_MsgPrefix",   "qv_sv_MaxDlRate",  "qv_sv_MaxConDls",   "qv_sv_KickLen",      "qv_sv_CvarFreq",
    "qv_sv_CvarLogging", "qv_sv_CvarWalk",   "qv_sv_CvarUserPulse", "qv_sv_CvarChangedPulse", "qv_sv_CQC",
    "qv_sv_LogSync",     "qv_sv_LogCeiling", "qv_sv_SsFloor",     "qv_sv_SsCeiling",    "qv_sv_SsCmd",
    "qv_sv_SsWidth",     "qv_sv_SsHeight",   "qv_sv_SsXpct",      "qv_sv_SsYpct",       "qv_sv_SsSrate",
    "qv_sv_SsDelay",     "qv_sv_SsPath",     "qv_sv_AutoSsFrom",  "qv_sv_AutoSsTo",     "qv_sv_AutoSs",
    "qv_sv_Sleep",       "qv_sv_PowerMin",   "qv_sv_PowerDef",    "qv_sv_PowerKickLen", "qv_sv_httpPort",
    "qv_sv_httpAddr",    "qv_sv_httpRefresh", "qv_sv_httpKey",    "qv_sv_httpMaps",     "qv_sv_scoreKick",
    "qv_sv_changePeriod", "qv_sv_changeMax", "qv_sv_dupNameGrace", "qv_sv_autoUpdBan",  "qv_sv_extChar",
};

const stSvSetting* settingNamed(const char* name) {
    for (const stSvSetting& s : settingTable)
        if (strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

void writeSettingLine(FILE* f, stQvSv* game, const stSvSetting& s) {
    if (s.kind == SETTING_TEXT) {
        const char* text = settingText(s, game);
        // On loading, the processor cuts the help text at "//"; the quotes keep a "//" inside the
        // value from being cut as well.
        fprintf(f, "%s \"%s\" //%s\r\n", s.name, text ? text : "", s.help);
    } else {
        fprintf(f, "%s %d //%s\r\n", s.name, *s.number, s.help);
    }
}

// The files hold the web key and the remote-log password in plain text, so
// they are written whole to a private temporary file and then renamed over
// the old one: never readable by others, never left half written.
class PrivateFile {
public:
    explicit PrivateFile(const char* path) {
        trf(path_, sizeof path_, "%s", path);
        // A path may have at most 503 characters, so that path and ".XXXXXX" fit temp_. When it is
        // refused, stream() stays null and path() still serves the error message.
        if (!path_[0] || strlen(path) >= sizeof path_ - 8) return;
        // The temporary file lies beside the target, because rename cannot cross file systems.
        trf(temp_, sizeof temp_, "%s.XXXXXX", path_);
        int fd = mkstemp(temp_);
        if (fd < 0) {
            temp_[0] = 0;
            return;
        }
        fchmod(fd, 0600);
        f_ = fdopen(fd, "wb");
        if (!f_) {
            close(fd);
            unlink(temp_);
            temp_[0] = 0;
        }
    }
    ~PrivateFile() {
        if (f_) fclose(f_);
        if (temp_[0]) unlink(temp_);
    }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    FILE* stream() const { return f_; }
    const char* path() const { return path_; }
    // True when every byte reached the disk under the final name.
    bool commit() {
        if (!f_) return false;
        bool ok = !ferror(f_);
        // fclose writes out what is still buffered and can fail on a full disk, so its result
        // counts too. It stands before "&& ok" so that the stream is closed even after an earlier
        // error.
        ok = (fclose(f_) == 0) && ok;
        f_ = nullptr;
        if (ok) ok = rename(temp_, path_) == 0;
        // Clearing the name tells the destructor that there is nothing left to unlink; after a
        // failed rename it still removes the temporary file.
        if (ok) temp_[0] = 0;
        return ok;
    }

private:
    char path_[512] = {0};
    char temp_[520] = {0};
    FILE* f_ = nullptr;
};

void writeLogConfig(stQvSv* game) {
    PrivateFile file(homeFilePath("qvsvlog.cfg"));
    FILE* f = file.stream();
    if (!f) return;
    for (const char* name : {"qv_sv_LogUser", "qv_sv_LogPw", "qv_sv_LogAddr"})
        if (const stSvSetting* s = settingNamed(name)) writeSettingLine(f, game, *s);
    if (const stSvSetting* s = settingNamed("qv_sv_LogPort"))
        fprintf(f, "%s %u //%s\r\n", s->name, (unsigned)*s->number, s->help);
    file.commit();
}

}  // namespace

void loadConfigFile(stQvSv* game, char* name, int depth, int reportMissing) {
    if (depth > kMaxDepth) {
        sv_print(game, 1, "Too Many Nested Loads Error");
        return;
    }
    // Marks the outermost load only. Nested files have a greater depth and leave the flag alone,
    // so it holds until the first file ends; console loads start at 1 and do not set it.
    if (depth == 0) sv.configLoading = 1;
    char defaultName[] = "qvsv.cfg";
    if (!name || !*name) {
        sv_print(game, 1, "No File Specified; Loading qvsv.cfg as Default Config");
        name = defaultName;
    }
    FILE* f = openScript(homeFilePath(name));
    if (!f) {
        if (reportMissing) sv_print(game, 1, "File Not Found: %s", name);
        if (depth == 0) sv.configLoading = 0;
        return;
    }
    char line[2048];
    while (fgets(line, sizeof line, f)) runLine(game, line, depth);
    fclose(f);
    if (depth == 0) sv.configLoading = 0;
}

void writeConfigFile(stQvSv* game, const char* name) {
    bool defaults = !name || !*name;
    // The remote-log settings are saved only with the default name; a file written under another
    // name has neither them nor the line that loads them.
    if (defaults) writeLogConfig(game);
    PrivateFile file(homeFilePath(defaults ? "qvsv.cfg" : name));
    FILE* f = file.stream();
    if (!f) {
        sv_print(game, 1, "Error opening \"%s\" to write config", file.path());
        return;
    }
    fprintf(f, ";Auto Generated by Quorvane Server\r\n");
    for (const char* n : kCfgSettings)
        if (const stSvSetting* s = settingNamed(n)) writeSettingLine(f, game, *s);
    if (defaults) fprintf(f, "qv_sv_load qvsvlog.cfg //load remote logging settings (if qvsvlog.cfg exists)\r\n");
    fprintf(f, "\r\n;Badname List - qv_sv_badname [grace_period_secs] [disallowed text]\r\n");
    writeBadNameSection(f);
    fprintf(f, "\r\n;Cvar Range List - qv_sv_cvar [cvar_name] [type] [value(s)]\r\n");
    // Written ahead of the ranges so that loading the file replaces the list in memory instead of
    // adding to it.
    fprintf(f, "qv_sv_cvarempty\r\n");
    writeCvarRangeSection(f);
    if (!file.commit()) {
        sv_print(game, 1, "Error writing config to \"%s\"; the old file is kept", file.path());
        return;
    }
    sv_print(game, 1, "Config File written to %s", file.path());
}

void cmdWriteCfg(const stSvCmdArgs& args) {
    // Takes the rest of the line, not one token, so a file name may contain blanks.
    char* name = args.tokens->count > 1 ? restOfLine(args, 1) : nullptr;
    char empty[] = "";
    if (!name) name = empty;
    while (*name == ' ' || *name == '\t') ++name;
    size_t n = strlen(name);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = 0;
    writeConfigFile(args.game, name);
}
