// Fields that the outside servers' replies share: the session number they
// echo and the 16-byte key they hand out as 32 hexadecimal digits.
#ifndef QV_PROTOCOL_ECHOED_FIELDS_H
#define QV_PROTOCOL_ECHOED_FIELDS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Digit by digit, '-' skipped, wrapping as a 32-bit number does; *end (when
// given) is left at the first other character.
uint32_t echoedNumber(const char* text, const char** end);
// Two hex digits of either case; a pair stops at its first non-hex
// character and the digits before it count.
unsigned char keyByte(const char* pair);
// The first blank of text and the blanks after it skipped; NULL when the
// text has no blank.
const char* afterFirstBlank(const char* text);
// Whether `text` begins with the module's session number; a reply that
// echoes another adds one to *wrongCount.
bool echoesSessionNumber(const char* text, int32_t* wrongCount);

// Once a minute, while replies echoed a wrong number in it, one line per
// server kind with their count; a blind search for the number shows so.
void wrongEchoNotice(stQvSv* game, int32_t now);

#endif
