// MD5 (RFC 1321) from given start words, its text form, and the digests the
// module and its peers compute from start words of their own; SHA-256
// (FIPS 180-4) for what must not collide.
#ifndef QV_BASE_DIGEST_H
#define QV_BASE_DIGEST_H

#include <stddef.h>
#include <stdint.h>

#include "qv/qvsv.h"

struct stSvMd5 {
    uint32_t state[4];
    uint64_t bits;
    unsigned char block[64];
};

void md5Start(stSvMd5& m, const uint32_t start[4]);
void md5Feed(stSvMd5& m, const void* data, size_t length);
void md5Finish(stSvMd5& m, unsigned char digest[16]);

void md5Digest(const uint32_t start[4], const void* data, size_t length, unsigned char digest[16]);
// 32 upper-case hex digits into out (33 bytes).
void digestText(const unsigned char digest[16], char* out);
// Plain MD5, raw and as text.
void md5Raw(const void* data, size_t length, unsigned char digest[16]);
void md5Hex(const void* data, size_t length, char* out);
// Empty out when the file cannot be opened.
void md5File(const char* name, char* out);
// The remote-log password as the log server expects it.
void logPwDigest(const char* password, char* out);

struct stSvSha256 {
    uint32_t state[8];
    uint64_t bits;
    unsigned char block[64];
};

void sha256Start(stSvSha256& s);
void sha256Feed(stSvSha256& s, const void* data, size_t length);
void sha256Finish(stSvSha256& s, unsigned char digest[32]);
// 64 upper-case hex digits into out (65 bytes).
void sha256Text(const unsigned char digest[32], char* out);
void sha256Hex(const void* data, size_t length, char* out);
// False, and out empty, when the file cannot be read whole.
bool sha256File(const char* name, char* out);

extern "C" const char* sv_hashCallback(const char* data, int length, int seed);

#endif
