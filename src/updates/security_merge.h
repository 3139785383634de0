// The one merge of received security information into the stored
// security records, whatever road the information came by.
#ifndef QV_UPDATES_SECURITY_MERGE_H
#define QV_UPDATES_SECURITY_MERGE_H

#include <stdint.h>

#include "qv/qvsv.h"
#include "base/security_record.h"

#define QV_SECURITY_DISCREPANCY "Security Discrepancy between existing and new data"
#define QV_SECURITY_RECEIVED "Received Master Security Information"

// What the parser fills from one received text; zero it before parsing.
struct stSvSecuritySet {
    int32_t count;
    stSvSecurity records[QV_SECURITY_MAX];
};

enum MergeOutcome { kMergeDiscrepancy = -1, kMergeNothingNew = 0, kMergeNews = 1, kMergeNothingUsable = 2 };

// Merges the set and reports the outcome on the console. A set that names
// no server changes nothing and says nothing. A discrepancy
// changes nothing at all; otherwise the information counts as received
// (remote-log scrambling off, the update manager due) and, when anything
// was new, qvsv.db is rewritten and the update manager runs at once.
MergeOutcome mergeSecurityInfo(stQvSv* game, const stSvSecuritySet& set);

// The set from a received text; false when the parser refused it.
bool parseSecuritySet(char* text, int32_t length, stSvSecuritySet& set);

#endif
