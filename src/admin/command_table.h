// The console commands: the named table with help texts that completion
// offers, and the dispatch rows in the order the processor tests them.
#ifndef QV_ADMIN_COMMAND_TABLE_H
#define QV_ADMIN_COMMAND_TABLE_H

#include <stdint.h>

#include "qv/qvsv.h"
#include "base/text.h"

// What every handler is given; `line` is cut at "//" and trimmed.
struct stSvCmdArgs {
    stQvSv* game;
    char* line;
    stSvTokens* tokens;
    int depth;
    int32_t nowMs;
};

typedef void (*stSvCommandHandler)(const stSvCmdArgs& args);

struct stSvCommandHelp {
    const char* name;
    const char* help;
};

#define QV_COMMAND_TABLE_SIZE 34
// Ended by a null row.
extern const stSvCommandHelp commandTable[QV_COMMAND_TABLE_SIZE + 1];

enum { CMD_WHILE_DISABLED = 1 };

// A row whose handler is null has not been built yet: its name falls
// through to the settings and is reported unknown like any other word.
struct stSvCommand {
    const char* name;
    stSvCommandHandler handler;
    int flags;
};

#define QV_COMMAND_COUNT 64
extern const stSvCommand commandDispatch[QV_COMMAND_COUNT];

#endif
