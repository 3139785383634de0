// One field of a power or rcon journal line, as written and as read back.
// The loader splits a line into blank-separated or double-quoted fields, so
// a value with a blank or a quote in it, or an empty one, is written in
// double quotes; a quoted last field runs to the line's final quote, so
// that even a value holding quotes comes back as it was written.
#ifndef QV_ADMIN_JOURNAL_FIELD_H
#define QV_ADMIN_JOURNAL_FIELD_H

#include "base/text.h"

// `value` as a field of a journal line, in `out`.
void journalField(const char* value, char* out, int size);
// Field i of a line that `tokens` split (pointer form), the last one of its
// line, cut to size - 1 characters. `line` is the text that was split.
void journalLastField(const stSvTokens& tokens, int i, const char* line, char* out, int size);

#endif
