/*
 * Stores seat reservations in the shared reservationList, reusing places that are no longer live
 * before the list grows.
 */
#include "admin/reservations.h"

#include "admin/command_processor.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

bool reservationLive(const stSvReservation& r, int32_t now) {
    // An addedMs of 0 marks a free place. The limit itself still counts, so with an expiry of 15 a
    // reservation is live at 15000 ms.
    return r.addedMs != 0 && elapsedMs(now, r.addedMs) <= (int64_t)sv.qv_sv_resExpiry * 1000;
}

bool addReservation(const char* text, int32_t now) {
    stSvReservation r{};
    // A clock reading of 0 is stored as 1, since 0 would mark the place free.
    r.addedMs = now != 0 ? now : 1;
    trf(r.text, sizeof r.text, "%s", text ? text : "");
    for (int i = 0; i < reservationList.count; ++i) {
        stSvReservation* place = tableGet<stSvReservation>(reservationList, i);
        if (reservationLive(*place, now)) continue;
        *place = r;
        return true;
    }
    return namedTableAppend(reservationList, &r) != 0;
}

void cmdReserve(const stSvCmdArgs& args) {
    const char* text = restOfLine(args, 1);
    if (addReservation(text, args.nowMs)) sv_print(args.game, 0, "Reservation added for [%s]", text);
}
