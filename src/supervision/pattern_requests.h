#ifndef QV_SUPERVISION_PATTERN_REQUESTS_H
#define QV_SUPERVISION_PATTERN_REQUESTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// A player's report: the pattern file it names (its text after the leading
// blanks), the player's address and GUID; the next pass asks for the file.
void setReportContext(const char* text, const char* address, const char* guid);
// The pattern file a player's report asked for, once, from the current
// security server.
void pendingPatternRequest(stQvSv* game);
// The first pattern file from every usable security server: in the first
// pass with a player, then each minute while the pattern list is empty.
void patternPolls(stQvSv* game, int32_t now);

// A file name a player may make us ask for: letters, digits, '.', '_'
// and '-', without "..".
bool safePatternName(const char* text);

#endif
