// The record syntax of pattern files, integrity files and qvsvi.db: a
// record begins at every "<p>", in any case, wherever it stands, and its
// fields are the tokens from the tag on, across line ends and later tags.
#ifndef QV_UPDATES_TAGGED_RECORDS_H
#define QV_UPDATES_TAGGED_RECORDS_H

#include <stdint.h>

#include "base/text.h"

// The tag at or after `from`, or NULL.
char* findRecordTag(char* from);
// Hands `take` the tokens of each record in file order; the text is the
// same again when it returns.
void readTaggedRecords(char* text, void (*take)(const stSvTokens& tokens, void* context), void* context);
// Counts the tags, so a reader can size what it keeps.
int countRecordTags(char* text);

// Digits from the start, '-' passed over wherever it stands; wraps at 32 bits.
int32_t decimalField(const char* token);
// Hexadecimal digits from the start, no prefix; modulo 2^32.
uint32_t hexField(const char* token);

#endif
