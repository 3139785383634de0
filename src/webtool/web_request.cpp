/*
 * Works on the raw text of a web request. While bytes arrive, requestWhole tells from the end of
 * the headers and their declared length whether more must come. The whole request is then reduced
 * to its request line and body, decoded if needed, and searched by field name, in that order.
 * Reducing and decoding happen in place, and neither makes the text longer.
 */
#include "webtool/web_request.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

const char* findFrom(const char* text, const char* name, char first) {
    size_t n = strlen(name);
    for (const char* p = strchr(text, first); p; p = strchr(p + 1, first))
        if (strncasecmp(p, name, n) == 0) return p;
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the headers end and the body begins; -1 while they have not ended.
int bodyStart(const char* bytes, int length) {
    // Takes bare line feeds as well as CR LF pairs: in "G\r\n\r\nx" the line feed at 2 is followed
    // by another line end, so the body starts at 5.
    for (int i = 0; i < length; ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < length && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < length && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return -1;
}

long declaredBody(const char* bytes, int headerEnd) {
    static const char kName[] = "content-length:";
    const int nameLength = (int)sizeof kName - 1;
    for (int i = 0; i + nameLength <= headerEnd; ++i) {
        if (i > 0 && bytes[i - 1] != '\n') continue;
        if (strncasecmp(bytes + i, kName, (size_t)nameLength) != 0) continue;
        long value = 0;
        // Stops growing at a million, so a long row of digits cannot overflow.
        for (int j = i + nameLength; j < headerEnd && value < 1000000; ++j) {
            if (bytes[j] == ' ' || bytes[j] == '\t') continue;
            if (!isdigit((unsigned char)bytes[j])) break;
            value = value * 10 + (bytes[j] - '0');
        }
        return value;
    }
    return 0;
}

}  // namespace

// Searches once for each case of the first letter and takes the earlier hit.
const char* findFormField(const char* text, const char* name) {
    if (!name[0]) return text;
    char lower = (char)tolower((unsigned char)name[0]);
    char upper = (char)toupper((unsigned char)name[0]);
    const char* a = findFrom(text, name, lower);
    const char* b = lower == upper ? nullptr : findFrom(text, name, upper);
    if (!a) return b;
    if (!b) return a;
    return a < b ? a : b;
}

void urlDecodeRequest(char* text) {
    char* out = text;
    const char* in = text;
    while (*in) {
        char c = *in++;
        if (c == '+') {
            *out++ = ' ';
        } else if (c == '&') {
            *out++ = '\n';
        } else if (c == '%') {
            int value = 0;
            // "%41" gives "A"; "%4G" gives the byte 4, and the "G" is dropped with it.
            int digit = hexValue(in[0]);
            if (digit >= 0) {
                value = digit;
                digit = in[1] ? hexValue(in[1]) : -1;
                if (digit >= 0) value = value * 16 + digit;
            }
            *out++ = (char)value;
            // The two places after "%" go, digits or not, but never past the end.
            for (int i = 0; i < 2 && *in; ++i) ++in;
        } else {
            *out++ = c;
        }
    }
    *out = 0;
}

bool requestWhole(const char* bytes, int length, int room) {
    // A full buffer can take no more, so waiting would be useless.
    if (length >= room) return true;
    int body = bodyStart(bytes, length);
    if (body < 0) return false;
    return (long)(length - body) >= declaredBody(bytes, body);
}

// For "GET /a\r\nHost: b\r\n\r\nplist=1" the line is 8 bytes and the body starts at 19, so 8 + 7 =
// 15 bytes remain. If the headers never end, only the request line is kept.
int keepRequestLineAndBody(char* text, int length) {
    const char* lineEnd = (const char*)memchr(text, '\n', (size_t)length);
    if (!lineEnd) return length;
    int line = (int)(lineEnd - text) + 1;
    int body = bodyStart(text, length);
    int bodyLength = body < 0 ? 0 : length - body;
    if (body > line) memmove(text + line, text + body, (size_t)bodyLength);
    int kept = line + (body < 0 ? 0 : bodyLength);
    text[kept] = 0;
    return kept;
}
