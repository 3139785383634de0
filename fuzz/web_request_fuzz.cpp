// Arbitrary bytes as a web request through the request reading, decoding,
// dispatch, key check and pages, with a web key set so that the accepted
// paths are reached as well as the refused ones.
#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"
#include "qv/qvsv.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

char home[256];
stQvSv game;
stSvPage page;

// The console capture as the module uses it: the command's "output" is the
// command itself and markup after it, up to the whole length given.
char* capture;
int captureLength;

void callEngine(const char* name, const char* argument) {
    if (strcmp(name, "ConCapBufLen") == 0) {
        captureLength = (int)(intptr_t)argument;
    } else if (strcmp(name, "ConCapBuf") == 0) {
        capture = const_cast<char*>(argument);
    } else if (strcmp(name, "Cmd_Exec") == 0 && capture && captureLength > 0) {
        int n = snprintf(capture, (size_t)captureLength, "%s", argument);
        if (n < 0) n = 0;
        for (int i = n < captureLength ? n : captureLength; i < captureLength; ++i) capture[i] = "<&>"[i % 3];
    }
}

int queryEngine(int op, char* buffer) {
    if (op != QV_Q_CVAR) return 1;
    // The page's cvars at their longest, with markup in them.
    if (strcmp(buffer, "sv_hostname") == 0)
        memset(buffer, '<', 255), buffer[255] = 0;
    else if (strcmp(buffer, "rconpassword") == 0)
        snprintf(buffer, 256, "%s", "rc");
    else
        buffer[0] = 0;
    return 0;
}

void printConsole(const char*, int) {}

}  // namespace

extern "C" struct hostent* gethostbyname(const char*) { return nullptr; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    snprintf(home, sizeof home, "%s/web/", dir && *dir ? dir : "/tmp/qvfuzz-home");
    mkdir(home, 0700);
    game.magic = QV_MAGIC;
    game.callEngine = callEngine;
    game.queryEngine = queryEngine;
    game.printConsole = printConsole;
    trf(sv.homeDir, sizeof sv.homeDir, "%s", home);
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    memset(sv.qv_sv_httpMaps, '"', 1024);
    sv.enabled = 1;
    // Players for the list to show and the actions to take: one that may be
    // kicked, one that may not, both with markup in what they chose.
    buildOutboundRing();
    const struct {
        int slot, state;
        const char* name;
        const char* guid;
        const char* address;
    } players[] = {{6, SLOT_OK, "<b>&%s", "0123456789abcdef0123456789abcdef", "10.0.0.7:27960"},
                   {11, SLOT_SPEC, "\"><i", "\"><input name=x>", "<10.0.0.12"}};
    for (const auto& p : players) {
        stSvSlot& s = sv.slots[p.slot];
        s.state = p.state;
        trf(s.name, sizeof s.name, "%s", p.name);
        trf(s.guid, sizeof s.guid, "%s", p.guid);
        trf(s.address, sizeof s.address, "%s", p.address);
        trf(s.nameReg[0].status, sizeof s.nameReg[0].status, "%s", "<held>");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int n = size < QV_REQUEST_MAX ? (int)size : QV_REQUEST_MAX;
    memcpy(page.text, data, (size_t)n);
    page.text[n] = 0;
    (void)requestWhole(page.text, n, QV_REQUEST_MAX);
    page.length = n;
    webAnswerRequest(&game, &page);
    if (page.length != (int)strlen(page.text) || page.length >= QV_PAGE_SIZE) abort();
    return 0;
}
