// The ban list's file side, as the start-up loads it.
#ifndef QV_ADMIN_BAN_LIST_H
#define QV_ADMIN_BAN_LIST_H

// Appends every ban line of the file at `path` to the ban list; the number
// of records appended.
int loadBanFile(const char* path);

#endif
