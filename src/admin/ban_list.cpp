#include "admin/ban_list.h"

// The ban list is not kept yet, so the ban file has nowhere to go.
int loadBanFile(const char*) { return 0; }
