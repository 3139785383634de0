/*
 * Walks text for record tags and reads number fields. A record's tokens may run past later tags,
 * so each pass undoes its cuts before the search goes on from the next character.
 */
#include "updates/tagged_records.h"

char* findRecordTag(char* from) {
    // The tests run left to right, so a NUL after '<' ends them before anything past it is read.
    for (char* p = from; *p; ++p)
        if (p[0] == '<' && (p[1] == 'p' || p[1] == 'P') && p[2] == '>') return p;
    return nullptr;
}

void readTaggedRecords(char* text, void (*take)(const stSvTokens& tokens, void* context), void* context) {
    if (!text) return;
    for (char* tag = findRecordTag(text); tag; tag = findRecordTag(tag + 1)) {
        stSvTokens t;
        tokenizeArgs(&t, tag, 1);
        take(t, context);
        restoreTokens(&t);
    }
}

int countRecordTags(char* text) {
    int n = 0;
    if (text)
        for (char* tag = findRecordTag(text); tag; tag = findRecordTag(tag + 1)) ++n;
    return n;
}

int32_t decimalField(const char* token) {
    uint32_t v = 0;
    for (const char* p = token; *p; ++p) {
        // Both -12 and 1-2 give 12.
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint32_t)(*p - '0');
    }
    return (int32_t)v;
}

uint32_t hexField(const char* token) {
    uint32_t v = 0;
    for (const char* p = token; *p; ++p) {
        char c = *p;
        uint32_t d;
        if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
        else if (c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = (uint32_t)(c - 'A' + 10);
        else break;
        // 2f gives 2 << 4 | 15 = 47; a ninth digit pushes the first one out.
        v = v << 4 | d;
    }
    return v;
}
