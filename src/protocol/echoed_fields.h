// Fields that the outside servers' replies share: the session number they
// echo and the 16-byte key they hand out as 32 hexadecimal digits.
#ifndef QV_PROTOCOL_ECHOED_FIELDS_H
#define QV_PROTOCOL_ECHOED_FIELDS_H

#include <stdint.h>

// Digit by digit, '-' skipped, wrapping as a 32-bit number does; *end (when
// given) is left at the first other character.
uint32_t echoedNumber(const char* text, const char** end);
// Two hex digits of either case; a pair stops at its first non-hex
// character and the digits before it count.
unsigned char keyByte(const char* pair);
// The first blank of text and the blanks after it skipped; NULL when the
// text has no blank.
const char* afterFirstBlank(const char* text);

#endif
