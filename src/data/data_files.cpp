#include "data/data_files.h"

// The lists these files fill are not kept yet, so there is nothing to load.
void sv_loadDataFiles(stQvSv*) {}
