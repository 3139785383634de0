// The file-check tables of the security records: which module file each
// advertised version stands for.
#ifndef QV_UPDATES_FILE_CHECKS_H
#define QV_UPDATES_FILE_CHECKS_H

#include "base/security_record.h"

// 0 when the table holds the entry's version with the same size and digests
// (digests without case), -1 when it holds the version otherwise, 1 when it
// lacks the version: then, with insert set, the entry is appended, or in a
// full table takes the place of the lowest version.
int addFileCheckEntry(const stSvVersionEntry& entry, stSvFileCheckTable& table, int insert);

#endif
