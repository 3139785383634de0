// Bounded formatting, one-line log appends, the buffered file, the hex pair,
// the argument tokenizer, the digit reader and home-directory file names.
#ifndef QV_BASE_TEXT_H
#define QV_BASE_TEXT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define QV_EXPORT __attribute__((visibility("default")))
#define QV_PRINTF(f, a) __attribute__((format(printf, f, a)))

extern "C" {
QV_EXPORT int trf(char* dst, int size, const char* fmt, ...) QV_PRINTF(3, 4);
QV_EXPORT void traf(char* dst, int size, const char* fmt, ...) QV_PRINTF(3, 4);
QV_EXPORT void trLog(const char* path, const char* fmt, ...) QV_PRINTF(2, 3);
QV_EXPORT char* hex(unsigned char b);
}

// vsnprintf's result and bytes, room at least 1; the conversions most
// texts use are written without the C formatter.
long formatInto(char* out, long room, const char* fmt, va_list ap);

// The journals read back at start-up. A failed append leaves its change in
// memory only, so the operator is told: once per journal and streak of
// failures, the streak ending with the next append that succeeds.
enum stSvJournal { JOURNAL_BANS, JOURNAL_POWER, JOURNAL_RCON, JOURNAL_ALIASES };
// trLog's stamped line, told as above; true when it reached the file.
bool appendJournal(stSvJournal journal, const char* path, const char* fmt, ...) QV_PRINTF(3, 4);
// A write to the journal at `path` done; `error` is the errno of a failure.
void journalWritten(stSvJournal journal, const char* path, bool written, int error);

// A file whose stream opens on first use; it owns the stream.
class QV_EXPORT bfc {
public:
    bfc(const char* mode, const char* fmt, ...) QV_PRINTF(3, 4);
    ~bfc();
    bfc(const bfc&) = delete;
    bfc& operator=(const bfc&) = delete;

    int wrtf(const char* fmt, ...) QV_PRINTF(2, 3);
    bool gets(char* line, int size);
    long size();
    void rewind();
    long read(void* buf, long count);
    void close();
    bool cpy(const char* fmt, ...) QV_PRINTF(2, 3);
    bool cpy(long off, long n, char* buf, long size, const char* fmt, ...) QV_PRINTF(6, 7);

    char path[256];
    char mode[32];
    int32_t n;
    FILE* fp;
};

#define QV_TOKENS_MAX 100

struct stSvTokens {
    int32_t count;
    int32_t inPlace;
    char* token[QV_TOKENS_MAX];
    int32_t length[QV_TOKENS_MAX];
    char saved[QV_TOKENS_MAX];
};

void tokenizeArgs(stSvTokens* t, char* text, int inPlace);
const char* tokenAt(const stSvTokens* t, int i);
int tokenLength(const stSvTokens* t, int i);
void restoreTokens(stSvTokens* t);
// Copies token i, cut to the field's size; an absent token copies as "".
void tokenCopy(const stSvTokens* t, int i, char* dst, int size);

int digitsValue(const char* text);
// Whether the first `length` bytes of value are exactly the key, in a time
// that does not tell where they first differ.
bool sameSecret(const char* value, size_t length, const char* key);
// A key as the journals can carry it: control bytes and '"' (which no
// journal line can hold, quoted or not) become '_'. Every key the game or
// an administrator hands in passes here, so that what the module compares
// is what the files read back.
void journalSafeKey(char* key);
// The home directory and `name` in pathBuf; a name that would not fit
// leaves pathBuf empty, so that no file is touched under a cut name.
char* homeFilePath(const char* name);

#endif
