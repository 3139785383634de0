// The one routine through which every part of the module raises a
// violation against a player.
#ifndef QV_SUPERVISION_VIOLATIONS_H
#define QV_SUPERVISION_VIOLATIONS_H

#include "qv/qvsv.h"

// Logs, reports and kicks as the code requires (see violation_codes.h).
// fmt NULL gives the code's default text and an empty log column. A text
// that came from a client, a server or a stored record is an argument of
// "%s", never the format. 1 when a report-only code was reported, when the suspension
// stopped the kick or when the kick was reached; else 0.
int sv_handleViolation(stQvSv* game, int slot, int code, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

#endif
