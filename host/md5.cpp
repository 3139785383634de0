#include "md5.h"

#include <math.h>
#include <stdint.h>

namespace qvhost {

namespace {

uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

struct Table {
    uint32_t k[64];
    Table() {
        for (int i = 0; i < 64; ++i) k[i] = (uint32_t)(fabs(sin((double)(i + 1))) * 4294967296.0);
    }
};

const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void chunk(uint32_t h[4], const unsigned char* p) {
    static const Table t;
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (uint32_t)p[4 * i] | (uint32_t)p[4 * i + 1] << 8 | (uint32_t)p[4 * i + 2] << 16 | (uint32_t)p[4 * i + 3] << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int g;
        if (round == 0) f = (b & c) | (~b & d), g = i;
        else if (round == 1) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (round == 2) f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else f = c ^ (b | ~d), g = (7 * i) % 16;
        uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl(a + f + t.k[i] + m[g], kShift[round][i % 4]);
        a = next;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

}  // namespace

std::string md5(const std::string& data) {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::string padded = data;
    padded += '\x80';
    while (padded.size() % 64 != 56) padded += '\0';
    uint64_t bits = (uint64_t)data.size() * 8;
    for (int i = 0; i < 8; ++i) padded += (char)(bits >> (8 * i));
    for (size_t i = 0; i < padded.size(); i += 64) chunk(h, reinterpret_cast<const unsigned char*>(padded.data() + i));
    std::string out;
    for (uint32_t w : h)
        for (int i = 0; i < 4; ++i) out += (char)(w >> (8 * i));
    return out;
}

}  // namespace qvhost
