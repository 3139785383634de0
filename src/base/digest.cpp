/*
 * Computes MD5 and SHA-256 over data that arrives in pieces of any size, and writes the results as
 * raw bytes or upper-case hex. A context is started, fed any number of times and finished once;
 * the one-shot, file and seeded functions all run that same sequence. Feeding gathers bytes into
 * 64-byte blocks and hands each full one to the digest's transform. Finishing feeds the padding
 * through the same path, then writes out the state words. The two digests share the buffering and
 * padding code and differ in transform, start words and byte order.
 */
#include "base/digest.h"
#include "base/files.h"

#include <stdio.h>
#include <string.h>

#include "base/peer_constants.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// Indexed by step number in md5Transform, so the order of the entries matters as much as their
// values.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Four amounts repeat through each run of 16 steps: step 17 rotates by 9, step 32 by 4.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                        14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// c must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Mixes one block into s in place, so blocks must come in message order.
void md5Transform(uint32_t s[4], const unsigned char block[64]) {
    uint32_t w[16];
    // Words are built byte by byte, low byte first, so the host's byte order and the block's
    // alignment don't matter: 01 02 03 04 gives 0x04030201.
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
            // g picks the message word. Each run of 16 steps uses every word once in its own
            // order: here steps 16, 17 and 18 take words 1, 6 and 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d is saved because it becomes a, and a must keep its old value until the sum for
        // b has used it.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + w[g], kShift[i]);
        a = t;
    }
    // The block's result is added to the state it started from, which chains each block to those
    // before it.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
}

// MD5 and SHA-256 share the 64-byte block buffering; bits counts what was fed.
template <class Transform>
void feedBlocks(uint64_t& bits, unsigned char block[64], const void* data, size_t length, Transform transformBlock) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The fill level is derived from the bit count, not stored: 520 bits are 65 bytes, so 1 byte
    // waits in block. It must be read before bits is raised.
    size_t used = (size_t)((bits >> 3) & 63);
    bits += (uint64_t)length << 3;
    // With length 0 the loop never runs, so data may then be null.
    while (length > 0) {
        // With 60 bytes waiting and 10 given, 4 complete the block and the other 6 start the next.
        size_t take = 64 - used < length ? 64 - used : length;
        memcpy(block + used, p, take);
        used += take;
        p += take;
        length -= take;
        // A full block is transformed at once, so between calls fewer than 64 bytes wait.
        if (used == 64) {
            transformBlock(block);
            used = 0;
        }
    }
}

// The end both digests share: 0x80, zeros up to the last 8 bytes of a
// block, and the length in bits, in the digest's byte order.
template <class Feed>
void feedPadding(uint64_t bits, bool bigEndian, Feed feed) {
    // bits is a copy taken before padding, so the length written below excludes the padding,
    // although feeding it raises the context's own count.
    static const unsigned char pad[64] = {0x80};
    size_t used = (size_t)((bits >> 3) & 63);
    // Fills up to byte 56 of a block: 3 used bytes get 53 more, 55 get 1. At 56 there is no room
    // left for the length, so 64 are added and it goes into the next block.
    feed(pad, used < 56 ? 56 - used : 120 - used);
    unsigned char len[8];
    for (int i = 0; i < 8; ++i) len[i] = (unsigned char)(bits >> (bigEndian ? 56 - 8 * i : 8 * i));
    // These 8 bytes complete the block, so the last transform runs here and the state is final.
    feed(len, 8);
}

// Writes 0x01020304 as 01 02 03 04 when bigEndian, otherwise as 04 03 02 01.
void storeWords(const uint32_t* words, int count, bool bigEndian, unsigned char* out) {
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = (unsigned char)(words[i] >> (bigEndian ? 24 - 8 * j : 8 * j));
}

const uint32_t kSha256Start[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
const uint32_t kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int c) { return (x >> c) | (x << (32 - c)); }

// Same contract as md5Transform, but the words are read high byte first.
void sha256Transform(uint32_t s[8], const unsigned char block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = ((uint32_t)block[i * 4] << 24) | ((uint32_t)block[i * 4 + 1] << 16) |
               ((uint32_t)block[i * 4 + 2] << 8) | (uint32_t)block[i * 4 + 3];
    // Each further word depends on words up to 16 places back, so the schedule is filled in rising
    // order.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int i = 0; i < 64; ++i) {
        // t1 and t2 are both taken from the old eight values before the shift below overwrites
        // them.
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
    s[5] += f;
    s[6] += g;
    s[7] += h;
}

// Writes 2n characters and a closing zero, so out needs 2n + 1 bytes; 0x3C becomes "3C".
void hexText(const unsigned char* bytes, size_t n, char* out) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out[i * 2] = digits[bytes[i] >> 4];
        out[i * 2 + 1] = digits[bytes[i] & 15];
    }
    out[n * 2] = 0;
}

// FILE_CUT is a file that opened but hit a read error, so the digest holds only its first part.
enum FileFed { FILE_MISSING, FILE_CUT, FILE_WHOLE };

// Feeds a regular file to a digest as it is read.
template <class Feed>
FileFed feedFile(const char* name, Feed feed) {
    FILE* f = name ? openRegularFile(name, "rb") : nullptr;
    if (!f) return FILE_MISSING;
    unsigned char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) feed(buf, got);
    // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must
    // be asked before the stream is closed.
    bool whole = !ferror(f);
    fclose(f);
    return whole ? FILE_WHOLE : FILE_CUT;
}

}  // namespace

// block is left unset, since a bit count of 0 says that none of it is in use.
void md5Start(stSvMd5& m, const uint32_t start[4]) {
    memcpy(m.state, start, sizeof m.state);
    m.bits = 0;
}

void md5Feed(stSvMd5& m, const void* data, size_t length) {
    feedBlocks(m.bits, m.block, data, length, [&m](const unsigned char* b) { md5Transform(m.state, b); });
}

// Padding changes the context, so it needs md5Start before it can be used again.
void md5Finish(stSvMd5& m, unsigned char digest[16]) {
    feedPadding(m.bits, false, [&m](const void* p, size_t n) { md5Feed(m, p, n); });
    storeWords(m.state, 4, false, digest);
}

void md5Digest(const uint32_t start[4], const void* data, size_t length, unsigned char digest[16]) {
    stSvMd5 m;
    md5Start(m, start);
    md5Feed(m, data, length);
    md5Finish(m, digest);
}

void digestText(const unsigned char digest[16], char* out) { hexText(digest, 16, out); }

void md5Raw(const void* data, size_t length, unsigned char digest[16]) { md5Digest(kMd5Start, data, length, digest); }

void md5Hex(const void* data, size_t length, char* out) {
    unsigned char d[16];
    md5Raw(data, length, d);
    digestText(d, out);
}

void md5File(const char* name, char* out) {
    out[0] = 0;
    stSvMd5 m;
    md5Start(m, kMd5Start);
    // Only a file that did not open leaves out empty; after a read error the digest covers the
    // bytes read so far, unlike in sha256File.
    if (feedFile(name, [&m](const void* p, size_t n) { md5Feed(m, p, n); }) == FILE_MISSING) return;
    unsigned char d[16];
    md5Finish(m, d);
    digestText(d, out);
}

// A null password gives the same digest as an empty one.
void logPwDigest(const char* password, char* out) {
    unsigned char d[16];
    md5Digest(kLogPwStart, password, password ? strlen(password) : 0, d);
    digestText(d, out);
}

void sha256Start(stSvSha256& s) {
    memcpy(s.state, kSha256Start, sizeof s.state);
    s.bits = 0;
}

void sha256Feed(stSvSha256& s, const void* data, size_t length) {
    feedBlocks(s.bits, s.block, data, length, [&s](const unsigned char* b) { sha256Transform(s.state, b); });
}

void sha256Finish(stSvSha256& s, unsigned char digest[32]) {
    feedPadding(s.bits, true, [&s](const void* p, size_t n) { sha256Feed(s, p, n); });
    storeWords(s.state, 8, true, digest);
}

void sha256Hex(const void* data, size_t length, char* out) {
    stSvSha256 s;
    sha256Start(s);
    sha256Feed(s, data, length);
    unsigned char d[32];
    sha256Finish(s, d);
    sha256Text(d, out);
}

void sha256Text(const unsigned char digest[32], char* out) { hexText(digest, 32, out); }

bool sha256File(const char* name, char* out) {
    // Cleared first, so the failure return below leaves an empty text.
    out[0] = 0;
    stSvSha256 s;
    sha256Start(s);
    // A partly read file counts as a failure, so a digest in out covers the whole file.
    if (feedFile(name, [&s](const void* p, size_t n) { sha256Feed(s, p, n); }) != FILE_WHOLE) return false;
    unsigned char d[32];
    sha256Finish(s, d);
    sha256Text(d, out);
    return true;
}

// The seed shifts each start word with wrapping 32-bit arithmetic; seed 0 gives plain MD5. The
// text is returned in the shared hashText, which the next call overwrites, so a caller that needs
// it longer must copy it.
const char* sv_hashCallback(const char* data, int length, int seed) {
    uint32_t start[4];
    for (int i = 0; i < 4; ++i) start[i] = kMd5Start[i] + (uint32_t)seed * kSeedMultiplier[i];
    unsigned char d[16];
    // A negative length digests nothing rather than reading wild memory.
    md5Digest(start, data, (data && length > 0) ? (size_t)length : 0, d);
    digestText(d, hashText);
    return hashText;
}
