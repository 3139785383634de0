// The player action form as the Player List Screen posts it: how each of
// its values is read from the request, and which slot it may act on. The
// kick, ban and screenshot actions all read it this way.
#ifndef QV_WEBTOOL_PAGES_FORM_FIELDS_H
#define QV_WEBTOOL_PAGES_FORM_FIELDS_H

#include <stdint.h>

// Each reader finds its field's name anywhere in the request (findFormField)
// and returns false, leaving out as it is, when the name is not there.

// The first run of decimal digits anywhere after the name, later lines
// included; no digit gives 0, no sign is read, and a run worth more than
// 2147483647 counts as that.
bool formNumber(const char* request, const char* name, int32_t* out);
// The 32 characters right after the name, whatever they are (fewer only at
// the request's end), into out[33].
bool formGuid(const char* request, const char* name, char* out);
// After the blanks that follow the name, up to the first CR or LF, cut to
// size - 1 characters.
bool formText(const char* request, const char* name, char* out, int size);

// The number that a slot button's name carries: the digits right before the
// first "slot=", never before the request's start; 0 when there are none.
// False when "slot=" is not in the request.
bool formSlotButton(const char* request, int32_t* out);

// Slot numbers 1 to 64 whose player is in state 1 to 3: the ones the actions
// may select, kick, ban or ask for a screenshot.
bool slotActionable(int32_t slotNumber);
// And the slot still holds the player of that GUID (any case).
bool formNamesPlayer(int32_t slotNumber, const char* guid);

#endif
