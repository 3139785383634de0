/*
 * Formats text, writes time-stamped journal lines, wraps a file stream and splits text into
 * tokens. trf and the journal lines use formatInto, which tries quickFormat and falls back to
 * vsnprintf. logLine hands a finished line to appendToJournal in one piece, and appendJournal
 * reports the outcome to journalWritten. A bfc opens its file on first use and closes it when
 * destroyed. Tokens point into the caller's text, which must outlive them; restoreTokens undoes
 * the cuts made in place.
 */
#include "base/files.h"
#include "base/text.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"

namespace {

// What vsnprintf makes of the conversions most texts use ("%s", "%d",
// "%ld", "%0Nd", "%%"), without its set-up on every call: at most room - 1
// bytes and a zero into out, and the whole text's length back. -1 at
// anything else, which vsnprintf is then left to write.
struct stSvQuickOut {
    char* out;
    long room;
    long length;
    void put(const char* text, long n) {
        // Turns zero or negative once out is full; the copy is then skipped, but length goes on
        // counting the whole text.
        long take = room - 1 - length;
        if (take > n) take = n;
        // A text may be copied into a buffer it lies in.
        if (take > 0) memmove(out + length, text, (size_t)take);
        length += n;
    }
    void number(long long value, int width) {
        char digits[24];
        int n = 0;
        // Negating as unsigned also handles the smallest long long, whose magnitude does not fit
        // the signed type.
        unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
        do {
            digits[sizeof digits - 1 - n++] = (char)('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) put("-", 1);
        // The sign counts towards the width: -5 with %03d gets one zero and becomes -05.
        for (int pad = width - n - (value < 0); pad > 0; --pad) put("0", 1);
        put(digits + sizeof digits - n, n);
    }
};

long quickFormat(char* out, long room, const char* fmt, va_list ap) {
    stSvQuickOut o = {out, room, 0};
    const char* p = fmt;
    while (*p) {
        const char* run = p;
        p = strchrnul(p, '%');
        o.put(run, p - run);
        if (!*p) break;
        ++p;
        if (*p == '%') {
            o.put("%", 1);
            ++p;
            continue;
        }
        int width = 0;
        // Only a width that starts with 0 is read here. For %5d the digit itself reaches the last
        // branch, and the format goes to vsnprintf.
        if (*p == '0')
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (width > 64) return -1;
        bool isLong = *p == 'l';
        if (isLong) ++p;
        if (*p == 'd') {
            o.number(isLong ? va_arg(ap, long) : va_arg(ap, int), width);
        } else if (*p == 's' && !isLong && !width) {
            const char* text = va_arg(ap, const char*);
            if (!text) return -1;
            o.put(text, (long)strlen(text));
        } else {
            return -1;
        }
        ++p;
    }
    // With room 8 and a text of 10 bytes, 7 are kept, the zero goes to out[7] and 10 is returned.
    out[o.length < room ? o.length : room - 1] = 0;
    return o.length;
}

}  // namespace

long formatInto(char* out, long room, const char* fmt, va_list ap) {
    va_list again;
    // quickFormat may have taken some arguments before giving up, so vsnprintf needs a copy made
    // beforehand and writes the text again from its start.
    va_copy(again, ap);
    long r = quickFormat(out, room, fmt, ap);
    if (r < 0) r = vsnprintf(out, (size_t)room, fmt, again);
    va_end(again);
    return r;
}

int trf(char* dst, int size, const char* fmt, ...) {
    if (!dst || size < 1) return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = (int)formatInto(dst, size, fmt, ap);
    va_end(ap);
    dst[size - 1] = 0;
    return r;
}

void traf(char* dst, int size, const char* fmt, ...) {
    if (!dst || size < 1) return;
    // The scan is bounded, so a dst without a terminator is not overrun. With size 8 and 7
    // characters present nothing is added.
    size_t used = strnlen(dst, (size_t)size);
    if (used >= (size_t)size - 1) {
        dst[size - 1] = 0;
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(dst + used, (size_t)size - used, fmt, ap);
    va_end(ap);
    dst[size - 1] = 0;
}

// Journals are read back line by line at start-up, so a line break inside a
// name or reason would plant a record of its own. The line breaks that end
// the text are the caller's record layout and stay.
static void blankControlBytes(char* text) {
    size_t len = strlen(text);
    // For the bytes a, LF, b, CR, LF keep ends at 3: the inner break becomes a space and the
    // closing pair stays.
    size_t keep = len;
    while (keep > 0 && (text[keep - 1] == '\r' || text[keep - 1] == '\n')) --keep;
    for (size_t i = 0; i < keep; ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not count as below 0x20.
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F) text[i] = ' ';
    }
}

// True when the whole line reached the file; errno then tells why not.
static bool logLine(const char* path, const char* fmt, va_list ap) {
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    struct tm lt;
    memset(&lt, 0, sizeof lt);
    localTime(time(nullptr), &lt);
    // The stamp's fields are bounded by the calendar, so the line is never
    // cut: the text is made in place behind it, within its own bound.
    const size_t kTextRoom = 4150;
    char line[80 + kTextRoom + 2];
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets. The month stands before the
    // day.
    int stamp = trf(line, 80, "[%02d.%02d.%04d %02d:%02d:%02d] ", lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900,
                    lt.tm_hour, lt.tm_min, lt.tm_sec);
    char* text = line + stamp;
    formatInto(text, kTextRoom, fmt, ap);
    blankControlBytes(text);
    // Measured anew, because formatInto returns the uncut length, which can exceed what is in the
    // buffer.
    size_t n = (size_t)stamp + strlen(text);
    line[n++] = '\r';
    line[n++] = '\n';
    return appendToJournal(path, line, n);
}

void trLog(const char* path, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logLine(path, fmt, ap);
    va_end(ap);
}

bool appendJournal(stSvJournal journal, const char* path, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    bool written = logLine(path, fmt, ap);
    // Taken before journalWritten runs, as later calls may change errno.
    int error = errno;
    va_end(ap);
    journalWritten(journal, path, written, error);
    return written;
}

// Each journal has one bit in sv.journalsFailing, set once its failure is announced. Repeated
// failures then stay quiet until a success clears the bit. The journal's number must be below 32
// for the shift.
void journalWritten(stSvJournal journal, const char* path, bool written, int error) {
    uint32_t bit = 1u << journal;
    if (written) {
        sv.journalsFailing &= ~bit;
        return;
    }
    // Without sv.game nothing can be printed and the bit stays clear, so a later failure is still
    // announced.
    if ((sv.journalsFailing & bit) || !sv.game) return;
    sv.journalsFailing |= bit;
    const char* slash = path ? strrchr(path, '/') : nullptr;
    const char* name = slash ? slash + 1 : path ? path : "";
    // An error of 0 would be described as success, so EIO takes its place.
    sv_print(sv.game, 0, "ERROR: %s not written (%s): the change holds until restart", name,
             strerror(error ? error : EIO));
}

// The buffer is shared by all calls: use or copy the result before the next one. 0xAF gives AF.
char* hex(unsigned char b) {
    static char buf[3];
    static const char digits[] = "0123456789ABCDEF";
    buf[0] = digits[b >> 4];
    buf[1] = digits[b & 15];
    buf[2] = 0;
    return buf;
}

// Only records mode and path, with backslashes turned into slashes; no file is touched yet.
bfc::bfc(const char* m, const char* fmt, ...) {
    memset(path, 0, sizeof path);
    memset(mode, 0, sizeof mode);
    n = 0;
    fp = nullptr;
    if (m) strncpy(mode, m, sizeof mode - 1);
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(path, sizeof path, fmt, ap);
        va_end(ap);
    }
    for (char* p = path; *p; ++p)
        if (*p == '\\') *p = '/';
}

bfc::~bfc() { close(); }

// A stream that is already open is kept with its position. After close() or a failed open, the
// next call that needs the stream tries again with the same path and mode.
static bool openStream(bfc& f) {
    if (f.fp) return true;
    f.n = 0;
    f.fp = openRegularFile(f.path, f.mode);
    return f.fp != nullptr;
}

int bfc::wrtf(const char* fmt, ...) {
    if (!openStream(*this)) return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = vfprintf(fp, fmt, ap);
    va_end(ap);
    return r < 0 ? 0 : r;
}

bool bfc::gets(char* line, int size) {
    if (!line || size < 1 || !openStream(*this)) return false;
    if (!fgets(line, size, fp)) return false;
    // Counts successful reads: a line longer than size - 1 characters arrives in pieces, each
    // adding one.
    ++n;
    return true;
}

// Leaves the stream at its end, so call rewind() before reading on. An unopened file gives 0, a
// failed seek -1.
long bfc::size() {
    if (!openStream(*this)) return 0;
    n = 0;
    if (fseek(fp, 0, SEEK_END) != 0) return -1;
    return ftell(fp);
}

void bfc::rewind() {
    if (!openStream(*this)) return;
    fseek(fp, 0, SEEK_SET);
    n = 0;
}

long bfc::read(void* buf, long count) {
    if (!buf || count < 1 || !openStream(*this)) return 0;
    return (long)fread(buf, 1, (size_t)count, fp);
}

void bfc::close() {
    if (fp) fclose(fp);
    fp = nullptr;
}

// A format too long to be one is taken as a plain name.
static void formatTarget(char* out, size_t size, const char* fmt, va_list ap) {
    if (!fmt) {
        out[0] = 0;
        return;
    }
    if (strlen(fmt) < 256) {
        vsnprintf(out, size, fmt, ap);
    } else {
        snprintf(out, size, "%.255s", fmt);
    }
    out[size - 1] = 0;
    // Both callers get at most 255 characters, even the one with a buffer of 512.
    if (strlen(out) > 255) out[255] = 0;
}

static bool copyRange(bfc& f, long off, long count, char* buf, long bufSize, const char* target) {
    if (!buf || bufSize < 1 || off < 0) return false;
    // A count below 1 means everything from off to the end: length 100 and off 40 give 60. If
    // nothing remains, the copy fails before the target is opened, so an empty source creates no
    // file.
    if (count < 1) {
        long len = f.size();
        if (len < 0) return false;
        if (f.fp) fseek(f.fp, 0, SEEK_SET);
        count = len - off;
        if (count < 1) return false;
    }
    if (!openStream(f)) return false;
    FILE* fp = f.fp;
    if (fseek(fp, off, SEEK_SET) != 0) return false;
    FILE* out = openRegularFile(target, "wb");
    if (!out) return false;
    long copied = 0;
    while (copied < count) {
        long want = count - copied < bufSize ? count - copied : bufSize;
        size_t got = fread(buf, 1, (size_t)want, fp);
        if (got == 0) break;
        size_t put = fwrite(buf, 1, got, out);
        copied += (long)put;
        if (put < got) break;
    }
    // Buffered bytes may fail to reach the file only at this point, so the result of closing
    // counts. A failed or short copy leaves the partial target in place.
    if (fclose(out) != 0) return false;
    return copied == count;
}

bool bfc::cpy(long off, long count, char* buf, long bufSize, const char* fmt, ...) {
    char target[256];
    va_list ap;
    va_start(ap, fmt);
    formatTarget(target, sizeof target, fmt, ap);
    va_end(ap);
    return copyRange(*this, off, count, buf, bufSize, target);
}

bool bfc::cpy(const char* fmt, ...) {
    char target[512];
    va_list ap;
    va_start(ap, fmt);
    formatTarget(target, sizeof target, fmt, ap);
    va_end(ap);
    char buf[4096];
    return copyRange(*this, 0, 0, buf, sizeof buf, target);
}

static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at blanks and line breaks, with double quotes grouping text that contains them. The byte
// after a closing quote may start a new token at once, so "a"b gives a and b. Tokens beyond
// QV_TOKENS_MAX are dropped.
void tokenizeArgs(stSvTokens* t, char* text, int inPlace) {
    memset(t, 0, sizeof *t);
    t->inPlace = inPlace;
    if (!text) return;
    char* p = text;
    while (*p) {
        while (isSeparator(*p)) ++p;
        if (!*p) break;
        char* start;
        char* end;
        bool quotedClosed = false;
        if (*p == '"') {
            start = ++p;
            end = start;
            while (*end && *end != '"') ++end;
            quotedClosed = *end == '"';
        } else {
            start = p;
            end = start;
            while (*end && !isSeparator(*end)) ++end;
        }
        // A closed empty pair of quotes is a token of length 0; a lone quote at the end of the
        // text is none.
        if (end == start && !quotedClosed) break;
        if (t->count >= QV_TOKENS_MAX) break;
        int i = t->count++;
        t->token[i] = start;
        t->length[i] = (int32_t)(end - start);
        t->saved[i] = *end;
        // Must be read before the cut below, which would make every token look like the last.
        bool atEnd = *end == 0;
        if (inPlace) *end = 0;
        p = atEnd ? end : end + 1;
    }
}

void journalSafeKey(char* key) {
    // tokenizeArgs knows no escape for a quote, so one inside a quoted key would end it early.
    // Replacing byte for byte keeps the length.
    for (unsigned char* p = (unsigned char*)key; *p; ++p)
        if (*p < 0x20 || *p == 0x7F || *p == '"') *p = '_';
}

// Unless the text was cut in place, the result runs on past the token, so tokenLength or tokenCopy
// must give its end.
const char* tokenAt(const stSvTokens* t, int i) {
    if (i < 0 || i >= t->count) return "";
    return t->token[i];
}

int tokenLength(const stSvTokens* t, int i) {
    if (i < 0 || i >= t->count) return 0;
    return t->length[i];
}

void restoreTokens(stSvTokens* t) {
    if (!t->inPlace) return;
    for (int i = t->count - 1; i >= 0; --i) t->token[i][t->length[i]] = t->saved[i];
    // Makes a second call do nothing, so it cannot write old bytes over text changed since. The
    // tokens are no longer terminated from here on.
    t->inPlace = 0;
}

void tokenCopy(const stSvTokens* t, int i, char* dst, int size) {
    if (!dst || size < 1) return;
    int len = tokenLength(t, i);
    // A token that is too long is cut to fit, and an index out of range has length 0 and leaves
    // dst empty.
    if (len > size - 1) len = size - 1;
    if (len > 0) memcpy(dst, tokenAt(t, i), (size_t)len);
    dst[len] = 0;
}

int digitsValue(const char* text) {
    uint32_t v = 0;
    if (!text) return 0;
    for (const char* p = text; *p; ++p) {
        // A minus is skipped wherever it stands, so -12 and 1-2 both give 12 and the result is
        // never negative.
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        // Held at the largest int: callers subtract from it and compare.
        uint32_t d = (uint32_t)(*p - '0');
        // For 2147483648, v is 214748364 at the final 8 and the limit is 214748363, so the value
        // is held. A final 7 has the limit 214748364 and passes.
        v = v > (0x7FFFFFFFu - d) / 10u ? 0x7FFFFFFFu : v * 10u + d;
    }
    return (int)v;
}

// Joins the two parts without adding a separator, in the shared pathBuf that the next call
// overwrites; name must not lie in it. A path that does not fit gives an empty text, not a cut
// one.
char* homeFilePath(const char* name) {
    size_t home = strnlen(sv.homeDir, sizeof sv.homeDir);
    size_t add = name ? strlen(name) : 0;
    if (home + add >= sizeof pathBuf) {
        pathBuf[0] = 0;
        return pathBuf;
    }
    memcpy(pathBuf, sv.homeDir, home);
    if (add) memcpy(pathBuf + home, name, add);
    pathBuf[home + add] = 0;
    return pathBuf;
}

bool sameSecret(const char* value, size_t length, const char* key) {
    size_t keyLength = strlen(key);
    unsigned diff = length != keyLength;
    // Runs over the whole key without stopping at a difference, so the time taken does not tell
    // how many leading bytes match. A shorter value is padded with zeros, and the length test
    // above already makes it fail.
    for (size_t i = 0; i < keyLength; ++i) diff |= (unsigned char)(i < length ? value[i] : 0) ^ (unsigned char)key[i];
    return diff == 0;
}
