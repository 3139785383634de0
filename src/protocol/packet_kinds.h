// The handlers of the datagram kinds that outside servers and the client
// agent send; each is called with the dispatcher's four arguments and
// takes its datagram (result 1).
#ifndef QV_PROTOCOL_PACKET_KINDS_H
#define QV_PROTOCOL_PACKET_KINDS_H

#include "qv/qvsv.h"

int masterSecurityPacket(stQvSv* game, int slot, int len, char* pkt);  // 'M' and '2'
int agentPacket(stQvSv* game, int slot, int len, char* pkt);           // 'A', handleAgentPacket
int banServerReply(stQvSv* game, int slot, int len, char* pkt);        // 'B'
int logServerPacket(stQvSv* game, int slot, int len, char* pkt);       // 'L'
int nameRegReply(stQvSv* game, int slot, int len, char* pkt);          // 'R'
int fileTransferPacket(stQvSv* game, int slot, int len, char* pkt);    // 'S'
int reservationCommand(stQvSv* game, int slot, int len, char* pkt);    // 'Y'

#endif
