#include "data/data_files.h"

#include <stdio.h>
#include <string.h>

#include "admin/ban_list.h"
#include "admin/journal_field.h"
#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/security_db.h"

namespace {

// Lines of at most size - 1 characters without their CR and LF; a longer
// line comes as several pieces.
class LineReader {
public:
    // A journal's last line without its line end is an append that a crash
    // cut: with wholeOnly it is no line.
    explicit LineReader(const char* path, bool wholeOnly = false)
        : f_(openRegularFile(path, "rb")), wholeOnly_(wholeOnly) {}
    ~LineReader() {
        if (f_) fclose(f_);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool next(char* line, int size) {
        while (f_ && fgets(line, size, f_)) {
            size_t n = strlen(line);
            // The line end of a line cut at the limit is no line of its own.
            bool onlyLineEnd = cut_ && (strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0);
            cut_ = n == 0 || line[n - 1] != '\n';
            if (onlyLineEnd) continue;
            if (cut_ && wholeOnly_ && atEndOfFile(f_)) return false;
            while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
            return true;
        }
        return false;
    }

private:
    FILE* f_;
    bool wholeOnly_;
    bool cut_ = false;
};

// The fields of a journal line: after the time stamp and its blanks when
// the line begins with one, else the whole line; none without a closing ']'.
const char* journalFields(const char* line) {
    if (line[0] != '[') return line;
    const char* close = strchr(line, ']');
    if (!close) return nullptr;
    ++close;
    while (*close == ' ') ++close;
    return close;
}

struct FileName {
    explicit FileName(const char* name) { trf(path, sizeof path, "%s", homeFilePath(name)); }
    char path[512];
};

const char* plural(int n) { return n == 1 ? "" : "s"; }

// Names and commands are read to 32 characters, whatever their fields hold.
constexpr int kTextField = 33;

// The fields of a journal line as the loader splits them; the first is a number.
struct JournalLine {
    explicit JournalLine(const char* fields) : text(fields) { tokenizeArgs(&tokens, const_cast<char*>(fields), 0); }
    int number() const { return digitsValue(tokenAt(&tokens, 0)); }
    void last(int i, char* out, int size) const { journalLastField(tokens, i, text, out, size); }
    const char* text;
    stSvTokens tokens;
};

bool powerLine(const char* fields, stSvPowerEntry& e) {
    JournalLine line(fields);
    memset(&e, 0, sizeof e);
    e.points = line.number();
    tokenCopy(&line.tokens, 1, e.guid, sizeof e.guid);
    line.last(2, e.name, kTextField);
    return true;
}

// A filter without a command, or open to every power, would admit any
// player to any command line: such a hand-made line is no filter.
bool rconLine(const char* fields, stSvRconEntry& e) {
    JournalLine line(fields);
    memset(&e, 0, sizeof e);
    e.minPower = line.number();
    line.last(1, e.command, kTextField);
    return e.minPower > 0 && e.command[0];
}

// Runs the add-or-update of every usable line; the number of entries added.
template <class Entry>
int loadJournal(const char* path, stSvTable& list, bool (*parse)(const char*, Entry&)) {
    LineReader in(path, true);
    char line[1024];
    int added = 0;
    while (in.next(line, sizeof line)) {
        const char* fields = journalFields(line);
        Entry e;
        if (!fields || !parse(fields, e)) continue;
        if (tableAddOrUpdate(list, &e) == TABLE_APPENDED) ++added;
    }
    return added;
}

}  // namespace

void loadPowerFile(stQvSv* game) {
    FileName file("qvpower.dat");
    int n = loadJournal<stSvPowerEntry>(file.path, powerList, powerLine);
    sv_print(game, 1, "%d Power Player%s loaded from %s", n, plural(n), file.path);
}

void loadRconFile(stQvSv* game) {
    FileName file("qvrcon.dat");
    int n = loadJournal<stSvRconEntry>(file.path, rconList, rconLine);
    sv_print(game, 1, "%d QV Rcon Filter%s loaded from %s", n, plural(n), file.path);
}

void loadMapFile(stQvSv* game) {
    FileName file("qvsvmaps.cfg");
    LineReader in(file.path);
    char line[1024];
    int n = 0;
    while (in.next(line, sizeof line)) {
        if (line[0] == ';') continue;
        stSvMapLine m;
        memset(&m, 0, sizeof m);
        trf(m.text, sizeof m.text, "%s", line);
        if (namedTableAppend(mapTable, &m)) ++n;
    }
    sv_print(game, 1, "%d Map line%s loaded from %s", n, plural(n), file.path);
}

void sv_loadDataFiles(stQvSv* game) {
    loadBanFile(FileName("qvbans.dat").path);
    loadPowerFile(game);
    loadRconFile(game);
    loadMapFile(game);
    loadSecurityDb(game);
}
