/*
 * Keeps the list of MD5-tool checks behind four console commands. Adding one splits the
 * specification by position, normalises its numbers and appends the result to md5ToolList. The
 * list and delete commands address that table by 1-based slot. A deletion only marks the entry, so
 * the other slot numbers stay valid until the list is emptied.
 */
#include "admin/md5_tool.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "admin/argument_text.h"
#include "base/print.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// Positions of the fields in a specification; their order is the order in which an administrator
// types them.
enum { kPlatform, kVersion, kAction, kPath, kSize, kOffset, kLength, kExpected };

// A missing field gives 0, which parseMd5ToolEntry then takes as absent.
char firstLetter(const stSvTokens& t, int i) {
    return tokenLength(&t, i) > 0 ? (char)tolower((unsigned char)tokenAt(&t, i)[0]) : 0;
}

// An optional prefix in any case, then digits with '-' skipped.
uint32_t numberAfter(const stSvTokens& t, int i, const char* prefix) {
    char text[64];
    tokenCopy(&t, i, text, sizeof text);
    size_t n = strlen(prefix);
    const char* digits = strncasecmp(text, prefix, n) == 0 ? text + n : text;
    return (uint32_t)digitsValue(digits);
}

// Keeps the length within 16 to 2048: 0 becomes 16 and 5000 becomes 2048.
uint32_t boundedLength(uint32_t n) { return n < 16 ? 16 : n > 2048 ? 2048 : n; }

// An empty answer field still says what it expects when the words stand
// anywhere in the entry's text.
void inferExpected(const char* spec, char* expected, int size) {
    if (expected[0]) return;
    // The search covers the whole specification, path included, and NOT_FOUND wins if both words
    // occur.
    if (strcasestr(spec, "NOT_FOUND"))
        trf(expected, size, "%s", "NOT_FOUND");
    else if (strcasestr(spec, "READ_FAIL"))
        trf(expected, size, "%s", "READ_FAIL");
}

// Wrapping the array in a struct lets describe return it by value. The temporary lives until the
// end of the full expression, long enough for the sv_print call that uses its text; a pointer kept
// beyond that would dangle.
struct Described {
    char text[700];
};

Described describe(const stSvMd5Tool& e) {
    Described d;
    trf(d.text, sizeof d.text, "%c \"%s\" %c \"%s\" SZ%lu AT%lu LEN%lu \"%s\"", e.platform, e.versionMatch, e.action,
        e.path, (unsigned long)e.size, (unsigned long)e.offset, (unsigned long)e.length, e.expected);
    return d;
}

}  // namespace

bool parseMd5ToolEntry(const char* spec, stSvMd5Tool* entry) {
    memset(entry, 0, sizeof *entry);
    if (!spec) spec = "";
    stSvTokens t;
    // The split must leave spec unchanged, because inferExpected searches it afterwards and
    // cmdMd5Tool prints it when the entry is refused.
    tokenizeArgs(&t, const_cast<char*>(spec), 0);
    entry->platform = firstLetter(t, kPlatform);
    tokenCopy(&t, kVersion, entry->versionMatch, sizeof entry->versionMatch);
    entry->action = firstLetter(t, kAction);
    tokenCopy(&t, kPath, entry->path, sizeof entry->path);
    entry->size = numberAfter(t, kSize, "SZ");
    // Clearing the low four bits rounds the offset down to a multiple of 16: 100 becomes 96 and 15
    // becomes 0.
    entry->offset = numberAfter(t, kOffset, "AT") & ~15u;
    entry->length = boundedLength(numberAfter(t, kLength, "LEN"));
    tokenCopy(&t, kExpected, entry->expected, sizeof entry->expected);
    inferExpected(spec, entry->expected, sizeof entry->expected);
    // The entry is filled in even when the result is false, so a caller must test the result
    // before using it.
    return entry->platform && entry->action && entry->path[0];
}

void cmdMd5Tool(const stSvCmdArgs& args) {
    // From the end of the command name: a quoted first field keeps its quote.
    const char* spec = argumentText(args, 1);
    stSvMd5Tool e;
    if (!parseMd5ToolEntry(spec, &e)) {
        sv_print(args.game, 1, "Unable to Add MD5Tool Entry - Invalid Specification: %s", spec);
        return;
    }
    // No message of its own when the list cannot grow: nothing was added.
    if (!namedTableAppend(md5ToolList, &e)) return;
    // Shows the entry as stored, not as typed: AT100 is echoed as AT96.
    sv_print(args.game, 1, "Added MD5Tool Entry: %s", describe(e).text);
}

void cmdMd5ToolList(const stSvCmdArgs& args) {
    for (int i = 0; i < md5ToolList.count; ++i) {
        const stSvMd5Tool* e = tableGet<stSvMd5Tool>(md5ToolList, i);
        sv_print(args.game, QV_LISTING, "%d %s%s", i + 1, e->deleted ? "*DELETED* " : "", describe(*e).text);
    }
    // The total includes entries marked as deleted, since they keep their slots.
    int n = md5ToolList.count;
    sv_print(args.game, QV_LISTING, "End of MD5Tool List (%d Entr%s)", n, n == 1 ? "y" : "ies");
}

void cmdMd5ToolDelete(const stSvCmdArgs& args) {
    int n = digitsValue(tokenAt(args.tokens, 1));
    if (n < 1 || n > md5ToolList.count) {
        sv_print(args.game, QV_LISTING, "Invalid Slot# Specified");
        return;
    }
    stSvMd5Tool* e = tableGet<stSvMd5Tool>(md5ToolList, n - 1);
    if (e->deleted) {
        sv_print(args.game, QV_LISTING, "Slot #%d is already deleted", n);
        return;
    }
    e->deleted = 1;
    sv_print(args.game, QV_LISTING, "Slot #%d deleted", n);
}

void cmdMd5ToolEmpty(const stSvCmdArgs& args) {
    tableClear(md5ToolList);
    sv_print(args.game, QV_LISTING, "MD5Tool List (in Memory) has been Emptied");
}
