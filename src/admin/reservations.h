// Seat reservations, added by QV_SV_RESERVE and claimed through the
// admission query.
#ifndef QV_ADMIN_RESERVATIONS_H
#define QV_ADMIN_RESERVATIONS_H

#include <stdint.h>

#include "base/table_elements.h"

// Added, not yet claimed, and no more than qv_sv_resExpiry seconds old.
bool reservationLive(const stSvReservation& r, int32_t now);

// Takes the first free or expired place, else appends; false when the list
// could not grow.
bool addReservation(const char* text, int32_t now);

struct stSvCmdArgs;
void cmdReserve(const stSvCmdArgs& args);

#endif
