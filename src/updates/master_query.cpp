#include "updates/master_query.h"

// Does nothing yet: no security server is known, and a query to none sends
// nothing either.
void sv_queryMasters(stQvSv*, int32_t) {}
