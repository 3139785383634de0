#include "supervision/housekeeping.h"

#include "frame/state.h"

int sv_generalHousekeeping(stQvSv*) {
    ++sv.housekeepingPasses;
    return 1;
}
