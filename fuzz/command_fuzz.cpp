// Arbitrary console lines through the command processor of a started
// module, and the same bytes through console completion.
#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "admin/command_processor.h"
#include "admin/completion.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "qv/qvsv.h"

namespace {

char home[256];
stQvSv game;

void answer(char* buffer, const char* text) {
    // The module gives the engine at least this much room.
    snprintf(buffer, 256, "%s", text);
}

void callEngine(const char*, const char*) {}

int queryEngine(int op, char* buffer) {
    switch (op) {
    case QV_Q_CVAR:
        if (strcmp(buffer, "sv_quorvane") == 0)
            answer(buffer, "1");
        else if (strcmp(buffer, "fs_homepath") == 0 || strcmp(buffer, "fs_basepath") == 0)
            answer(buffer, home);
        else
            answer(buffer, "");
        return 0;
    case QV_Q_SLOTCOUNT:
        answer(buffer, "64");
        return 0;
    case QV_Q_CLIENT:
        memset(buffer, 0, QV_CLIENT_RECORD);  // nobody connected
        return 0;
    default:
        answer(buffer, "");
        return 0;
    }
}

void printConsole(const char*, int) {}
void sendToSlot(int, const void*, int) {}
void sendToAddress(const char*, int, int, const void*) {}

}  // namespace

// Host names never reach the network from here.
extern "C" struct hostent* gethostbyname(const char*) { return nullptr; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    snprintf(home, sizeof home, "%s", dir && *dir ? dir : "/tmp/qvfuzz-home");
    mkdir(home, 0700);
    game.magic = QV_MAGIC;
    game.callEngine = callEngine;
    game.queryEngine = queryEngine;
    game.printConsole = printConsole;
    game.sendToSlot = sendToSlot;
    game.sendToAddress = sendToAddress;
    sb(&game, QV_EV_NOOP, 0, 0, nullptr, 0);
    sa(&game, 0);
    if (!initialised) abort();
    // Files the lines name stay inside the fuzzing home.
    if (!sv.homeDir[0]) trf(sv.homeDir, sizeof sv.homeDir, "%s/qv/", home);
    mkdir(sv.homeDir, 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back(0);
    sv_processCmd(&game, (int)size, line.data(), 0);
    // The lists only grow from the console; a long run must not fill memory.
    for (stSvTable* t : {&taskList, &md5ToolList, &ipGuardList})
        if (t->count > 1000) tableClear(*t);

    // The game's buffer holds the text and the room a completion is
    // promised (the longest name, a blank and the terminator), and it may
    // pass either the text's length or the buffer's.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    int length = (int)text.size();
    text.resize(text.size() + 24, '#');
    completeOnConsole(&game, text.data(), size % 2 ? length : (int)text.size());
    return 0;
}
