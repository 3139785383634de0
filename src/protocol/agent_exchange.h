// The datagrams of a player's client agent (kind 'A'): self-reported
// violations, exchange answers judged by the agent plug-in and the steps of
// the integrity-check chain.
#ifndef QV_PROTOCOL_AGENT_EXCHANGE_H
#define QV_PROTOCOL_AGENT_EXCHANGE_H

#include <stdint.h>

#include "qv/qvsv.h"

// A failed load of qvags.so is tried again no sooner than this.
#define QV_AGENT_RETRY_MS 5000

// Always 1: an agent datagram is never offered again.
int handleAgentPacket(stQvSv* game, int slot, int len, char* pkt);

// The challenge's number: its digits from the second character on, '-'
// skipped, up to the first other character, modulo 2^32.
uint32_t challengeNumber(const char* challenge);

#endif
