#include "protocol/echoed_fields.h"

#include <ctype.h>
#include <string.h>

uint32_t echoedNumber(const char* text, const char** end) {
    uint32_t v = 0;
    const char* p = text;
    for (; *p == '-' || (*p >= '0' && *p <= '9'); ++p)
        if (*p != '-') v = v * 10u + (uint32_t)(*p - '0');
    if (end) *end = p;
    return v;
}

unsigned char keyByte(const char* pair) {
    unsigned v = 0;
    for (int i = 0; i < 2; ++i) {
        char c = pair[i];
        if (!isxdigit((unsigned char)c)) break;
        v = v * 16u + (unsigned)(isdigit((unsigned char)c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10));
    }
    return (unsigned char)v;
}

const char* afterFirstBlank(const char* text) {
    const char* p = strchr(text, ' ');
    if (!p) return nullptr;
    while (*p == ' ') ++p;
    return p;
}
