// Values the module shares with its peers: the start words of the digests
// of our own, the multipliers of the game's seeded digest and the integrity
// word of client texts. They are what the other side must compute too, not
// secrets.
#ifndef QV_BASE_PEER_CONSTANTS_H
#define QV_BASE_PEER_CONSTANTS_H

#include <stdint.h>

// RFC 1321.
constexpr uint32_t kMd5Start[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
// Remote-log password digest.
constexpr uint32_t kLogPwStart[4] = {0x5a3c9e71u, 0xc4d2b80fu, 0x1e6f7a93u, 0x8b05d4e6u};
// Web key digest.
constexpr uint32_t kWebKeyStart[4] = {0x2f8d41c7u, 0x96b3e05au, 0x7c1a6fd2u, 0xe04b93a8u};
// Seed multipliers of the game's hash callback, one per start word.
constexpr uint32_t kSeedMultiplier[4] = {0x9e3779b1u, 0x85ebca77u, 0xc2b2ae3du, 0x27d4eb2fu};
// Integrity word of client texts, the same in the client module and in the
// check of scrambled datagrams from it.
constexpr uint32_t kTextIntegritySeed = 0x5d1f0b37u;
constexpr uint32_t kTextIntegrityAddend = 0x0000a7c3u;
constexpr uint32_t kTextIntegrityMultiplier = 0x2f6b4e5du;
// The agent key: byte i is the top byte of ((challenge number ^ initWords[i]) * this).
constexpr uint32_t kAgentKeyMultiplier = 0x9e3779b1u;

// The challenge's number: its digits from the second character on, '-'
// skipped, up to the first other character, modulo 2^32.
inline uint32_t agentChallengeNumber(const char* challenge) {
    uint32_t v = 0;
    if (!challenge || !challenge[0]) return 0;
    for (const char* p = challenge + 1; *p; ++p) {
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint32_t)(*p - '0');
    }
    return v;
}

// The four bytes that scramble an agent datagram's payload, from the
// challenge's number and the connection's init words.
inline void agentKeyBytes(uint32_t challengeNumber, const uint32_t initWords[4], unsigned char key[4]) {
    for (int i = 0; i < 4; ++i) key[i] = (unsigned char)(((challengeNumber ^ initWords[i]) * kAgentKeyMultiplier) >> 24);
}

#endif
