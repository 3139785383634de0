/*
 * Fills integrityList from tagged text records, read from a file or handed in by the caller. Both
 * ways end in rebuildIntegrityTable, which clears the table first, so a text without a valid
 * record leaves it empty.
 */
#include "updates/integrity_table.h"

#include <stdlib.h>
#include <string.h>

#include "base/print.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/tagged_records.h"

namespace {

constexpr int kCheckTextLength = 32;

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool integrityFromTokens(const stSvTokens& t, stSvIntegrity& d) {
    memset(&d, 0, sizeof d);
    d.kind = (int32_t)(unsigned char)lowerLetter(tokenAt(&t, 1)[0]);
    tokenCopy(&t, 2, d.textA, sizeof d.textA);
    tokenCopy(&t, 3, d.textB, sizeof d.textB);
    d.valueA = decimalField(tokenAt(&t, 4));
    d.valueB = decimalField(tokenAt(&t, 5));
    // A check text under 32 characters rejects the whole record. The size passed below is one
    // more, for the terminator.
    if (tokenLength(&t, 6) < kCheckTextLength) return false;
    tokenCopy(&t, 6, d.checkText, kCheckTextLength + 1);
    // valueA may be 0, but valueB must be at least 1.
    return d.valueA >= 0 && d.valueB > 0;
}

void takeRecord(const stSvTokens& t, void*) {
    stSvIntegrity d;
    if (integrityFromTokens(t, d)) namedTableAppend(integrityList, &d);
}

}  // namespace

void rebuildIntegrityTable(char* text) {
    tableClear(integrityList);
    readTaggedRecords(text, takeRecord, nullptr);
}

void loadIntegrityDb(stQvSv* game) {
    bfc file("rb", "%s", homeFilePath("qvsvi.db"));
    long size = file.size();
    // A missing or empty file returns before the rebuild and leaves the table as it was.
    if (size <= 0) return;
    char* text = static_cast<char*>(malloc((size_t)size + 1));
    if (!text) return;
    file.rewind();
    long got = file.read(text, size);
    // The extra byte allocated above holds this terminator even when the whole file was read; a
    // short read ends the text where its data ends.
    text[got > 0 ? got : 0] = 0;
    rebuildIntegrityTable(text);
    free(text);
    for (int i = 0; i < integrityList.count; ++i) {
        const stSvIntegrity* d = tableGet<stSvIntegrity>(integrityList, i);
        sv_print(game, 1, "%c %s %d %d %s", (char)d->kind, d->textB, d->valueA, d->valueB, d->checkText);
    }
}
