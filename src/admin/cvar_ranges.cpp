#include "admin/cvar_ranges.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/argument_text.h"
#include "admin/client_text.h"
#include "admin/command_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// Clients of this version and older take one entry per list request.
constexpr int kOneEntryClientVersion = 1018;
// A client's list answer stops before it would pass this.
constexpr size_t kClientListMax = 1000;
constexpr int kBoundDecimals = 6;

stSvCvarRange* entryAt(int i) { return tableGet<stSvCvarRange>(cvarRangeList, i); }

bool isTextType(int type) { return type > CVAR_LAST_NUMERIC; }

// The type words in the order they are tried, each over its whole length.
int typeFromWord(const char* word) {
    static const struct {
        const char* word;
        int type;
    } words[] = {{"include", CVAR_INCLUDE}, {"exclude", CVAR_EXCLUDE}, {"in", CVAR_IN}, {"out", CVAR_OUT}};
    for (const auto& w : words)
        if (strcasecmp(word, w.word) == 0) return w.type;
    return CVAR_DELETED;
}

void sizeNotice(stQvSv* game, int slot) {
    char text[129];
    trf(text, sizeof text, "%c%ld", 'K', (long)cvarRangeList.count);
    queueClientText(game, slot, text);
}

void listingLine(int i, const stSvCvarRange& e, char (&line)[1049]) {
    if (isTextType(e.type)) {
        trf(line, sizeof line, "%d: \"%s\" %s \"%s\"", i + 1, e.name, cvarTypeName(e.type), e.text);
        return;
    }
    char lo[QV_BOUND_TEXT], hi[QV_BOUND_TEXT];
    trf(line, sizeof line, "%d: \"%s\" %s %s %s", i + 1, e.name, cvarTypeName(e.type), cvarBoundText(e.lo, lo),
        cvarBoundText(e.hi, hi));
}

// A client gets no list before it is confirmed, and only its size when it
// asks for no position inside the list.
bool answeredWithoutEntries(stQvSv* game, int slot, int start) {
    if (sv.slots[slot].confirmed <= 0) {
        queueClientText(game, slot, "K0");
        return true;
    }
    if (start < 0 || start >= cvarRangeList.count) {
        sizeNotice(game, slot);
        return true;
    }
    return false;
}

bool skipPosition(int i, int start) {
    if (start < 0) return false;
    return i < start || (sv.clientVersion <= kOneEntryClientVersion && i != start);
}

// Reads a bound: the longest numeric beginning, 0 when there is none.
double boundValue(const char* text) { return strtod(text, nullptr); }

void fillEntry(stSvCvarRange& e, const ArgumentTokens& t, int type) {
    memset(&e, 0, sizeof e);
    e.type = (int8_t)type;
    t.copy(0, e.name, sizeof e.name);
    if (isTextType(type)) {
        t.copy(2, e.text, sizeof e.text);
        for (char* p = e.text; *p; ++p) *p = (char)toupper((unsigned char)*p);
        return;
    }
    e.lo = boundValue(t.at(2));
    e.hi = t.length(3) > 0 ? boundValue(t.at(3)) : e.lo;
    if (e.lo > e.hi) {
        double swap = e.lo;
        e.lo = e.hi;
        e.hi = swap;
    }
}

void echoAdded(stQvSv* game, const stSvCvarRange& e) {
    if (isTextType(e.type)) {
        sv_print(game, 1, "Cvar Check Added: %s %s \"%s\"", e.name, cvarTypeName(e.type), e.text);
        return;
    }
    char lo[QV_BOUND_TEXT], hi[QV_BOUND_TEXT];
    sv_print(game, 1, "Cvar Check Added: %s %s %s %s", e.name, cvarTypeName(e.type), cvarBoundText(e.lo, lo),
             cvarBoundText(e.hi, hi));
}

bool holdsSeparator(const char* text) { return strpbrk(text, " \t\r\n") != nullptr; }

// A name is written bare unless it would not read back as one token. A
// text is written in quotes unless it holds a quote itself, which only a
// text without blanks can, and which a quoted field would end early.
void writeName(FILE* f, const char* name) {
    fprintf(f, !name[0] || holdsSeparator(name) ? "\"%s\"" : "%s", name);
}

void writeText(FILE* f, const char* text) { fprintf(f, strchr(text, '"') ? "%s" : "\"%s\"", text); }

}  // namespace

const char* cvarTypeName(int type) {
    switch (type) {
    case CVAR_IN: return "IN";
    case CVAR_OUT: return "OUT";
    case CVAR_INCLUDE: return "INCLUDE";
    case CVAR_EXCLUDE: return "EXCLUDE";
    default: return "???";
    }
}

const char* cvarBoundText(double bound, char (&out)[QV_BOUND_TEXT]) {
    int n = snprintf(out, sizeof out, "%.*f", kBoundDecimals, bound);
    if (n < 0 || n >= (int)sizeof out) {
        // Six decimals of a bound this large do not fit; the shortest text
        // that reads back to the same value does, and is shown unchanged.
        snprintf(out, sizeof out, "%.17g", bound);
        return out;
    }
    while (n > 1 && out[n - 1] == '0') out[--n] = 0;
    if (n > 1 && out[n - 1] == '.') out[--n] = 0;
    return out;
}

void listCvarRanges(stQvSv* game, int slot, int start) {
    if (slot >= QV_SLOTS) return;
    bool toPlayer = slot >= 0;
    if (toPlayer && answeredWithoutEntries(game, slot, start)) return;
    char text[QV_CLIENT_TEXT_MAX] = "K";
    size_t used = 1;
    int listed = 0;
    char line[1049];
    for (int i = 0; i < cvarRangeList.count; ++i) {
        const stSvCvarRange& e = *entryAt(i);
        if (skipPosition(i, start) || e.type == CVAR_DELETED) continue;
        listingLine(i, e, line);
        if (!toPlayer) {
            sv_print(game, QV_LISTING, "%s", line);
        } else {
            size_t n = strlen(line);
            if (used + n > kClientListMax) break;
            if (listed > 0) text[used++] = '\n';
            memcpy(text + used, line, n + 1);
            used += n;
        }
        ++listed;
    }
    if (toPlayer) {
        if (listed > 0) queueClientText(game, slot, text);
        return;
    }
    sv_print(game, QV_LISTING, "End of Cvar Range Check List (%d listed)", listed);
}

void writeCvarRangeSection(FILE* f) {
    char lo[QV_BOUND_TEXT], hi[QV_BOUND_TEXT];
    for (int i = 0; i < cvarRangeList.count; ++i) {
        const stSvCvarRange& e = *entryAt(i);
        if (e.type == CVAR_DELETED) continue;
        fputs("qv_sv_cvar ", f);
        writeName(f, e.name);
        fprintf(f, " %s ", cvarTypeName(e.type));
        if (isTextType(e.type))
            writeText(f, e.text);
        else
            fprintf(f, "%s %s", cvarBoundText(e.lo, lo), cvarBoundText(e.hi, hi));
        fputs("\r\n", f);
    }
}

void cmdCvar(const stSvCmdArgs& args) {
    char* text = argumentText(args, 1);
    ArgumentTokens t(text);
    int type = t.count() > 1 ? typeFromWord(t.at(1)) : CVAR_DELETED;
    if (type == CVAR_DELETED) {
        t.restore();
        sv_print(args.game, 1, "Unable to Add Cvar Check - Invalid Specification: %s", text);
        return;
    }
    stSvCvarRange e;
    fillEntry(e, t, type);
    t.restore();
    if (!namedTableAppend(cvarRangeList, &e)) {
        sv_print(args.game, 1, "Unable to Add Cvar Check - Memory Allocation Error");
        return;
    }
    echoAdded(args.game, e);
    sizeNotice(args.game, -1);
}

void cmdCvarList(const stSvCmdArgs& args) { listCvarRanges(args.game, -1, -1); }

void cmdCvarDel(const stSvCmdArgs& args) {
    int number = tokenDigits(args, 1);
    if (number <= 0 || number > cvarRangeList.count) {
        sv_print(args.game, QV_LISTING, "Invalid Cvar Slot #%d Specified", number);
        return;
    }
    stSvCvarRange& e = *entryAt(number - 1);
    if (e.type == CVAR_DELETED) {
        sv_print(args.game, QV_LISTING, "Cvar Slot #%d has already been Deleted", number);
        return;
    }
    e.type = CVAR_DELETED;
    sv_print(args.game, 1, "Cvar Slot #%d (%s) Deleted from Memory", number, e.name);
    sizeNotice(args.game, -1);
}

void cmdCvarEmpty(const stSvCmdArgs& args) {
    tableClear(cvarRangeList);
    sv_print(args.game, 1, "Cvar List (in Memory) has been Emptied");
    sizeNotice(args.game, -1);
}
