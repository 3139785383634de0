// Transfer datagrams from security and file servers: a header that opens a
// file, then numbered blocks, with restart and reblock requests for gaps.
#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/outbound.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/packet_kinds.h"
#include "updates/file_requests.h"
#include "updates/transfers.h"

namespace {

constexpr int kBlockBytes = 1024;
// The id is at byte 4, the kind at 8, the full size at 12, the size at 16, the digest at 20 and
// the name from 36.
constexpr int kHeaderBytes = 36;
constexpr int32_t kRestartEveryMs = 5000;
constexpr int kRestartsMax = 5;
// Far above any file the servers send; a header beyond them only wants memory.
constexpr uint32_t kSizeMax = 16u << 20;
constexpr uint32_t kFullSizeMax = 64u << 20;

uint32_t bigEndian(const char* p) {
    // Bytes are read as unsigned, since a char of 0x80 or more could extend its sign into the
    // higher bits.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

// Counted from the wire's first 0xFF byte, byte p goes with key character p mod L.
void unscramble(char* pkt, int len) {
    size_t keyLen = strnlen(sv.transferKey, sizeof sv.transferKey);
    if (!keyLen) return;
    // pkt[8] is wire byte 12. With a 5-character key it takes character 2, pkt[10] takes 4 and
    // pkt[11] starts again at 0.
    size_t k = 12 % keyLen;
    for (int i = 8; i < len; ++i) {
        pkt[i] ^= sv.transferKey[k];
        if (++k == keyLen) k = 0;
    }
}

// The id must not be 0, because that marks a free entry; fileTransferPacket() refuses it
// beforehand.
stSvTransfer* findTransfer(uint32_t id) {
    for (int i = 0; i < transferList.count; ++i) {
        stSvTransfer* t = tableGet<stSvTransfer>(transferList, i);
        if (t->fileId == id) return t;
    }
    return nullptr;
}

bool acceptedName(const char* name) {
    size_t n = strlen(name);
    if (strcmp(name, "qvsec.sv") == 0) return true;
    if (n > 6 && strncmp(name, "qvpat.", 6) == 0) return true;
    if (n >= 4 && strcmp(name + n - 4, ".ntg") == 0) return true;
    return isUpdateFileName(name);
}

// The request this file answers. An integrity file is never asked for by
// name: it comes with the security information.
const stSvFileRequest* requestAnswered(const char* name, int32_t now) {
    size_t n = strlen(name);
    if (n >= 4 && strcmp(name + n - 4, ".ntg") == 0) return openFileRequest("qvsec.sv", now);
    return openFileRequest(name, now);
}

// Opens a transfer only for a new id, an accepted name and a request still open. The fields are
// filled in a local struct, so a refused header leaves the table unchanged.
void openTransfer(uint32_t id, int len, const char* pkt, int32_t now) {
    if (findTransfer(id) || len < kHeaderBytes) return;
    stSvTransfer t;
    memset(&t, 0, sizeof t);
    int nameLen = 0;
    while (kHeaderBytes + nameLen < len && pkt[kHeaderBytes + nameLen] && nameLen < (int)sizeof t.name - 1) ++nameLen;
    // nameLen stays below the array's size, so the zeroed struct supplies the NUL.
    memcpy(t.name, pkt + kHeaderBytes, (size_t)nameLen);
    if (!acceptedName(t.name)) return;
    const stSvFileRequest* asked = requestAnswered(t.name, now);
    if (!asked) return;
    t.fullSize = bigEndian(pkt + 12);
    t.size = bigEndian(pkt + 16);
    // These bounds also keep the rounding below from wrapping and the block count within 32 bits.
    if (t.size == 0 || t.size > kSizeMax || t.fullSize == 0 || t.fullSize > kFullSizeMax) return;
    t.fileId = id;
    memcpy(t.digest, pkt + 20, sizeof t.digest);
    // Rounded up: 1024 bytes make one block, 1025 make two.
    t.blocks = (int32_t)((t.size + kBlockBytes - 1) / kBlockBytes);
    t.lastMs = now;
    // No block yet, so highest + 1 names block 0 as the first one wanted.
    t.highest = -1;
    // Later requests go to the server that was asked, whose address comes from the request and not
    // from this packet.
    trf(t.host, sizeof t.host, "%s", asked->address);
    t.port = asked->port;
    for (int i = 0; i < transferList.count; ++i) {
        stSvTransfer* free = tableGet<stSvTransfer>(transferList, i);
        if (free->fileId) continue;
        transferClear(*free);
        *free = t;
        return;
    }
    namedTableAppend(transferList, &t);
}

void askServer(stQvSv* game, const stSvTransfer& t, const char* verb) {
    if (!t.host[0]) return;
    char text[128];
    int n = trf(text, sizeof text, "%s %d %d", verb, (int)t.fileId, t.highest + 1);
    // A text that was cut is not sent, as its numbers could be wrong.
    if (n < 0 || n >= (int)sizeof text) return;
    queueOutboundPacket(game, t.host, t.port & 0xFFFF, text, n + 1);
}

// Two or more blocks missing: ask for the file again from the gap, at most
// every 5 s, and give up after six tries.
void gapTooWide(stQvSv* game, stSvTransfer& t, int32_t now) {
    if (t.restartMs && elapsedMs(now, t.restartMs) <= kRestartEveryMs) return;
    // restarts runs from 0 to 5 over the six requests; at 6 the transfer is cleared.
    if (t.restarts > kRestartsMax) {
        transferClear(t);
        return;
    }
    askServer(game, t, "restart");
    t.restartMs = now;
    ++t.restarts;
}

void storeBlock(stSvTransfer& t, int32_t n, int len, const char* pkt, int32_t now) {
    if (n > t.highest) t.highest = n;
    t.lastMs = now;
    int64_t length = (int64_t)len - 16;
    // 64-bit, because a large block number times 1024 would overflow 32 bits.
    int64_t offset = (int64_t)n * kBlockBytes;
    if (length <= 0) return;
    // For a size of 2500, block 2 starts at 2048 and is cut to 452 bytes. Block 3 starts at 3072,
    // gets a negative length and is refused below.
    if (offset + length > (int64_t)t.size) length = (int64_t)t.size - offset;
    if (length < 1 || length > kBlockBytes) return;
    ++t.received;
    if (!t.data) {
        // Allocated once for the whole file and zeroed, so blocks can arrive out of order and the
        // extra last byte stays 0.
        t.data = static_cast<unsigned char*>(calloc((size_t)t.size + 1, 1));
        if (!t.data) return;
    }
    memcpy(t.data + offset, pkt + 16, (size_t)length);
}

void takeBlock(stQvSv* game, uint32_t id, int len, const char* pkt, int32_t now) {
    stSvTransfer* t = findTransfer(id);
    if (!t) return;
    int32_t n = (int32_t)bigEndian(pkt + 12);
    if (n < 0) return;
    // If highest is 4, blocks up to 5 are simply stored, 6 is stored after block 5 is asked for
    // again, and 7 or more is dropped in favour of a restart.
    if ((int64_t)n > (int64_t)t->highest + 2) {
        gapTooWide(game, *t, now);
        return;
    }
    // Must come before storeBlock(), which raises highest and would make the request name the
    // wrong block.
    if ((int64_t)n == (int64_t)t->highest + 2) askServer(game, *t, "reblock");
    storeBlock(*t, n, len, pkt, now);
}

}  // namespace

int fileTransferPacket(stQvSv* game, int, int len, char* pkt) {
    int32_t now = localClockMs();
    // Sixteen bytes cover the id, the kind and the block number, which are read without further
    // length checks.
    if (len < 16) return 1;
    // Must run before the kind and the sizes are read. The id at byte 4 lies before the scrambled
    // part.
    unscramble(pkt, len);
    uint32_t id = bigEndian(pkt + 4);
    if (id == 0) {
        sv_print(game, 1, "Invalid Download File Id = %d", (int)id);
        return 1;
    }
    if (memcmp(pkt + 8, "KRFH", 4) == 0) openTransfer(id, len, pkt, now);
    else if (memcmp(pkt + 8, "KRFB", 4) == 0) takeBlock(game, id, len, pkt, now);
    return 1;
}
