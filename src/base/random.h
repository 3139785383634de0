#ifndef QV_BASE_RANDOM_H
#define QV_BASE_RANDOM_H

#include <stddef.h>
#include <stdint.h>

// Words that peers must not predict come from the system's random source;
// rand() is seeded with the start time and can be guessed.
uint32_t secureRandomWord();
void secureRandomBytes(void* out, size_t n);
// Two rand() draws as one word: for timing spreads, which need no secret.
uint32_t randWord();

#endif
