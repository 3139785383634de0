#include "admin/cvar_ranges.h"

// The cvar range list is not kept yet: the section has no entries.
void writeCvarRangeSection(FILE*) {}
