#include "admin/bad_names.h"

// The bad-name list is not kept yet: the section has no entries.
void writeBadNameSection(FILE*) {}
