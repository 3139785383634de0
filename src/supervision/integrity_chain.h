// The integrity-check chain that follows a finished agent exchange: one
// position per INTG entry, then the agent-module check, then the
// client-module check.
#ifndef QV_SUPERVISION_INTEGRITY_CHAIN_H
#define QV_SUPERVISION_INTEGRITY_CHAIN_H

#include "qv/qvsv.h"

struct stSvChainOutcome {
    bool ended;          // ran past the end: 10006 raised, the slot's counters 0
    const char* result;  // otherwise: null = passed, else the plug-in's violation text
};

// One answer with the code 9999 for the slot's position (checkIndex >= 1);
// moves the position on by one unless the chain ended.
stSvChainOutcome runChainStep(stQvSv* game, int slot, const char* data);

// The chain request of the slot's position, "" past the end. The same
// texts without the third text of an INTG entry are what the answer is
// judged against, so both come from here.
void chainRequest(stQvSv* game, int slot, char* out, int size);

#endif
