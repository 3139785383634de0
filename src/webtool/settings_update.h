// The form-field setters behind the Game Settings Screen's and the General
// QV Settings Screen's "Update" buttons.
#ifndef QV_WEBTOOL_SETTINGS_UPDATE_H
#define QV_WEBTOOL_SETTINGS_UPDATE_H

#include "qv/qvsv.h"

// Hands the engine "name value" when the request holds the cvar as a field
// of its own (at a line's start or after "/" or "&", then optional blanks
// and "="); the engine always gets the spelling given here. A value ends at
// CR or LF, and, in a URL-encoded request or in the request line, also at
// "&" or at the blank before "HTTP/". A value holding ";" or a double quote
// is refused, so that no field can carry a second cvar or command.
void webSetGameCvarField(stQvSv* game, const char* request, const char* name, int urlEncoded);

// Each finds the field's first occurrence, takes its line (at most 255
// characters from the name on, up to CR or LF) and hands it to the console
// setter as "name value". 1 when the setter was offered the line.
int webSetIntField(stQvSv* game, const char* request, const char* name, int* target, int min, int max);
int webSetStringField(stQvSv* game, const char* request, const char* name, char* target, int maxLen);

#endif
