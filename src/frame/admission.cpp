/*
 * Answers one text in one of two ways: a reservation claim is matched against the live
 * reservations, and other text goes to the ban list as a key.
 */
#include "frame/admission.h"

#include <string.h>
#include <strings.h>

#include "admin/ban_list.h"
#include "admin/reservations.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

int claimReservation(const char* text) {
    char copy[1024];
    trf(copy, sizeof copy, "%s", text);
    // Splitting needs a writable buffer and the caller's text is const. In "WTQ: a b c" the shown
    // name is a and the key c; b is not read.
    stSvTokens t;
    tokenizeArgs(&t, copy, 1);
    const char* shown = tokenAt(&t, 1);
    const char* key = tokenAt(&t, 3);
    int32_t now = localClockMs();
    for (int i = 0; i < reservationList.count; ++i) {
        stSvReservation* r = tableGet<stSvReservation>(reservationList, i);
        if (!reservationLive(*r, now) || strcasecmp(r->text, key) != 0) continue;
        if (sv.game) sv_print(sv.game, 0, "WTQ Reservation Claimed: [%s] [%s]", shown, key);
        // The record keeps its place in the list; only its time is cleared.
        r->addedMs = 0;
        return 0;
    }
    if (sv.game) sv_print(sv.game, 0, "WTQ Reservation Rejected: [%s] [%s]", shown, key);
    return key[0] ? 1 : -1;
}


}  // namespace

int sv_admissionQuery(const char* text) {
    if (!text) return 0;
    if (strncasecmp(text, "WTQ: ", 5) == 0) return claimReservation(text);
    return banMinutesLeft(text);
}
