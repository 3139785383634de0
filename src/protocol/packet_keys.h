// The server-side plug-ins kept up to date in the home directory, and the
// packet keys that the client-support plug-in gives each player.
#ifndef QV_PROTOCOL_PACKET_KEYS_H
#define QV_PROTOCOL_PACKET_KEYS_H

#include "qv/qvsv.h"

// The client-support plug-in's key request and the size it is formatted in.
#define QV_KEY_REQUEST_OP 0x12
#define QV_KEY_REQUEST_SIZE 2049

// Installs a waiting new version (new -> current -> old) and loads the
// current file; the caller keeps the handle, null when it cannot be loaded.
void* rotateModuleFile(stQvSv* game, const char* newName, const char* currentName, const char* oldName);

// Asks the client-support plug-in for the slot's key; on success the slot's
// packetKey holds it. Nothing is reported when there is none.
void fetchPacketKey(stQvSv* game, int slot);

// "*GUID w0 w1 w2 w3", the GUID upper-cased; returns the length without NUL.
int pluginKeyRequest(char* out, int size, const char* guid, const uint32_t words[4]);

#endif
