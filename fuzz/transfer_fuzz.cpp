// Transfer datagrams through the 'S' handler while requests are open, with
// a completion pass after each input so finished files are used too.
// Input: a key-length byte, then datagrams, each led by a two-byte length.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/packet_kinds.h"
#include "updates/transfers.h"

namespace {

stQvSv game;
const char* const kOpen[] = {"qvpat.1", "qvsec.sv", "htm/lc001072.htm"};

void openRequests(int32_t now) {
    for (size_t i = 0; i < sizeof kOpen / sizeof kOpen[0]; ++i) {
        stSvFileRequest& r = sv.fileRequests[i];
        trf(r.name, sizeof r.name, "%s", kOpen[i]);
        trf(r.address, sizeof r.address, "%s", "10.0.0.7");
        r.port = 24305;
        r.sentMs = now ? now : 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir && *dir ? dir : "/tmp/qvfuzz-home");
    mkdir(sv.homeDir, 0700);
    mkdir(homeFilePath("htm"), 0700);
    game.magic = QV_MAGIC;
    sv.enabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Mostly no key, so that the tags are in reach; sometimes one of up to 15.
    size_t keyLen = data[0] < 200 ? 0 : data[0] % 16;
    memset(sv.transferKey, 0, sizeof sv.transferKey);
    memcpy(sv.transferKey, "k3y!Pass0123456", keyLen);
    openRequests(localClockMs());
    size_t at = 1;
    for (int n = 0; n < 64 && at + 2 <= size; ++n) {
        size_t len = (size_t)data[at] << 8 | data[at + 1];
        at += 2;
        if (len > size - at) len = size - at;
        char* pkt = static_cast<char*>(malloc(len + 1));
        if (!pkt) break;
        memcpy(pkt, data + at, len);
        pkt[len] = 0;
        if (fileTransferPacket(&game, -1, (int)len, pkt) != 1) abort();
        free(pkt);
        at += len;
    }
    sv_checkKrnfc(&game, localClockMs());
    for (int i = 0; i < transferList.count; ++i) transferClear(*tableGet<stSvTransfer>(transferList, i));
    tableClear(transferList);
    return 0;
}
