#ifndef QV_ADMIN_BAD_NAMES_H
#define QV_ADMIN_BAD_NAMES_H

#include <stdio.h>

// The bad-name section of qvsv.cfg, one command line per live entry.
void writeBadNameSection(FILE* f);

#endif
