#include "base/digest.h"
#include "base/files.h"

#include <stdio.h>
#include <string.h>

#include "base/peer_constants.h"
#include "base/state.h"
#include "base/text.h"

namespace {

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                        14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void transform(uint32_t s[4], const unsigned char block[64]) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) | ((uint32_t)block[i * 4 + 2] << 16) |
               ((uint32_t)block[i * 4 + 3] << 24);
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + w[g], kShift[i]);
        a = t;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
}

}  // namespace

void md5Start(stSvMd5& m, const uint32_t start[4]) {
    memcpy(m.state, start, sizeof m.state);
    m.bits = 0;
}

void md5Feed(stSvMd5& m, const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t used = (size_t)((m.bits >> 3) & 63);
    m.bits += (uint64_t)length << 3;
    while (length > 0) {
        size_t take = 64 - used < length ? 64 - used : length;
        memcpy(m.block + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used == 64) {
            transform(m.state, m.block);
            used = 0;
        }
    }
}

void md5Finish(stSvMd5& m, unsigned char digest[16]) {
    uint64_t bits = m.bits;
    unsigned char pad[64] = {0x80};
    size_t used = (size_t)((bits >> 3) & 63);
    md5Feed(m, pad, used < 56 ? 56 - used : 120 - used);
    unsigned char len[8];
    for (int i = 0; i < 8; ++i) len[i] = (unsigned char)(bits >> (8 * i));
    md5Feed(m, len, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[i * 4 + j] = (unsigned char)(m.state[i] >> (8 * j));
}

void md5Digest(const uint32_t start[4], const void* data, size_t length, unsigned char digest[16]) {
    stSvMd5 m;
    md5Start(m, start);
    md5Feed(m, data, length);
    md5Finish(m, digest);
}

void digestText(const unsigned char digest[16], char* out) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = digits[digest[i] >> 4];
        out[i * 2 + 1] = digits[digest[i] & 15];
    }
    out[32] = 0;
}

void md5Hex(const void* data, size_t length, char* out) {
    unsigned char d[16];
    md5Digest(kMd5Start, data, length, d);
    digestText(d, out);
}

void md5File(const char* name, char* out) {
    out[0] = 0;
    FILE* f = name ? openRegularFile(name, "rb") : nullptr;
    if (!f) return;
    stSvMd5 m;
    md5Start(m, kMd5Start);
    unsigned char buf[2048];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) md5Feed(m, buf, got);
    fclose(f);
    unsigned char d[16];
    md5Finish(m, d);
    digestText(d, out);
}

void logPwDigest(const char* password, char* out) {
    unsigned char d[16];
    md5Digest(kLogPwStart, password, password ? strlen(password) : 0, d);
    digestText(d, out);
}

const char* sv_hashCallback(const char* data, int length, int seed) {
    uint32_t start[4];
    for (int i = 0; i < 4; ++i) start[i] = kMd5Start[i] + (uint32_t)seed * kSeedMultiplier[i];
    unsigned char d[16];
    // A negative length digests nothing rather than reading wild memory.
    md5Digest(start, data, (data && length > 0) ? (size_t)length : 0, d);
    digestText(d, hashText);
    return hashText;
}
