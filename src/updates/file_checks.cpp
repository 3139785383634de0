/*
 * Checks one version entry against a bounded table and can add it. A single scan looks for the
 * version and also remembers where the lowest one sits.
 */
#include "updates/file_checks.h"

#include <strings.h>

int addFileCheckEntry(const stSvVersionEntry& entry, stSvFileCheckTable& table, int insert) {
    // The stored count is clamped first, so one out of range cannot lead the scan or the append
    // outside the entries.
    int n = table.count < 0 ? 0 : table.count > QV_FILE_CHECKS_MAX ? QV_FILE_CHECKS_MAX : table.count;
    int lowest = 0;
    for (int i = 0; i < n; ++i) {
        const stSvVersionEntry& e = table.entries[i];
        if (e.version == entry.version)
            return e.size == entry.size && strcasecmp(e.digestA, entry.digestA) == 0 &&
                           strcasecmp(e.digestB, entry.digestB) == 0
                       ? 0
                       : -1;
        if (e.version < table.entries[lowest].version) lowest = i;
    }
    if (!insert) return 1;
    if (n < QV_FILE_CHECKS_MAX) {
        table.entries[n] = entry;
        table.count = n + 1;
    } else {
        table.entries[lowest] = entry;
    }
    return 1;
}
