/*
 * Reads values out of the raw request text and tests a slot number against the live slot table.
 * The readers find a name with findFormField and parse forward from its end, except for the slot
 * button, whose number stands before the match. An action passes the slot and GUID it read to
 * formNamesPlayer, which catches a slot that changed hands since the page was built.
 */
#include "webtool/pages/form_fields.h"

#include <string.h>
#include <strings.h>

#include "base/state.h"
#include "base/text.h"
#include "webtool/web_request.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from p on while they last, held at the cap once past it.
int32_t digitRun(const char* p, const char* end, int32_t cap) {
    // The cap is applied after each digit, so the next multiplication by ten fits in 64 bits. With
    // cap 65, "700" runs 7, 70 held at 65, 650 held at 65.
    int64_t value = 0;
    for (; p < end && isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > cap) value = cap;
    }
    return (int32_t)value;
}

}  // namespace

bool formNumber(const char* request, const char* name, int32_t* out) {
    const char* field = findFormField(request, name);
    if (!field) return false;
    const char* p = field + strlen(name);
    while (*p && !isDigit(*p)) ++p;
    *out = digitRun(p, p + strlen(p), INT32_MAX);
    return true;
}

bool formGuid(const char* request, const char* name, char* out) {
    const char* field = findFormField(request, name);
    if (!field) return false;
    trf(out, 33, "%.32s", field + strlen(name));
    return true;
}

bool formText(const char* request, const char* name, char* out, int size) {
    const char* field = findFormField(request, name);
    if (!field) return false;
    const char* p = field + strlen(name);
    while (*p == ' ') ++p;
    trf(out, size, "%.*s", (int)strcspn(p, "\r\n"), p);
    return true;
}

bool formSlotButton(const char* request, int32_t* out) {
    const char* field = findFormField(request, "slot=");
    if (!field) return false;
    const char* start = field;
    while (start > request && isDigit(start[-1])) --start;
    // Any run past 64 is as invalid as 65, however long it is.
    *out = digitRun(start, field, QV_SLOTS + 1);
    return true;
}

bool slotActionable(int32_t slotNumber) {
    if (slotNumber < 1 || slotNumber > QV_SLOTS) return false;
    int32_t state = sv.slots[slotNumber - 1].state;
    return state >= SLOT_INIT && state <= SLOT_OK;
}

bool formNamesPlayer(int32_t slotNumber, const char* guid) {
    // slotActionable must come first: it keeps the index inside the table.
    return slotActionable(slotNumber) && strcasecmp(guid, sv.slots[slotNumber - 1].guid) == 0;
}
