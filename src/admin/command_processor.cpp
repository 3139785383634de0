#include "admin/command_processor.h"

#include <string.h>
#include <strings.h>

#include "admin/config_files.h"
#include "admin/settings.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"

namespace {

// A "//" inside a closed pair of double quotes is part of a value, so that a
// text setting holding a URL or a key with "//" survives qvsv.cfg; an
// unclosed quote protects nothing.
void cutComment(char* line) {
    for (char* p = line; *p; ++p) {
        if (*p == '"') {
            if (char* close = strchr(p + 1, '"')) {
                p = close;
                continue;
            }
        }
        if (p[0] == '/' && p[1] == '/') {
            *p = 0;
            return;
        }
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void trimBlanks(char* line) {
    size_t start = 0;
    while (isBlank(line[start])) ++start;
    size_t n = strlen(line + start);
    if (start) memmove(line, line + start, n + 1);
    while (n > 0 && isBlank(line[n - 1])) line[--n] = 0;
}

bool firstTokenIs(const stSvTokens& t, const char* name) {
    size_t n = strlen(name);
    return (size_t)tokenLength(&t, 0) == n && strncasecmp(tokenAt(&t, 0), name, n) == 0;
}

// Names are unique, so the first row that matches is the only one.
const stSvCommand* findCommand(const stSvTokens& t) {
    for (const stSvCommand& c : commandDispatch)
        if (c.handler && firstTokenIs(t, c.name)) return &c;
    return nullptr;
}

void reportUnknown(stQvSv* game, const char* line) {
    // A mistyped secret setting must not put the secret on the console or in the logs.
    if (const char* secret = secretSettingPrefix(line)) {
        sv_print(game, 1, "Unknown Command/Setting: %s *****", secret);
        return;
    }
    sv_print(game, 1, "Unknown Command/Setting: %s", line);
}

}  // namespace

char* restOfLine(const stSvCmdArgs& args, int i) {
    if (i >= 0 && i < args.tokens->count) return args.tokens->token[i];
    return args.line + strlen(args.line);
}

int sv_processCmd(stQvSv* game, int, char* line, int depth) {
    if (!game || !line || !*line) return 1;
    cutComment(line);
    trimBlanks(line);
    stSvTokens tokens;
    tokenizeArgs(&tokens, line, 0);
    const stSvCmdArgs args{game, line, &tokens, depth, localClockMs()};

    const stSvCommand* command = findCommand(tokens);
    if (command && (command->flags & CMD_WHILE_DISABLED)) {
        command->handler(args);
        return 1;
    }
    if (!sv.enabled) {
        sv_print(game, QV_LISTING, "Quorvane Server is currently Disabled");
        return 1;
    }
    if (command) {
        command->handler(args);
        return 1;
    }
    if (applySettingLine(game, line)) return 1;
    reportUnknown(game, line);
    return 1;
}

void cmdEnable(const stSvCmdArgs& args) {
    int wasEnabled = sv.enabled;
    if (args.game->callEngine) args.game->callEngine("set_sv_quorvane", "1");
    sv.enabled = 1;
    // A disabled module stays quiet: the start-up the cvar now allows speaks.
    if (wasEnabled) versionBanner(args.game, QV_LISTING);
}

void cmdDisable(const stSvCmdArgs& args) {
    if (args.game->callEngine) args.game->callEngine("set_sv_quorvane", "0");
    sv_print(args.game, 1, "The Quorvane Server will be disabled the NEXT TIME upon startup.");
}

void cmdLoad(const stSvCmdArgs& args) { loadConfigFile(args.game, restOfLine(args, 1), args.depth + 1, 1); }

void cmdVersion(const stSvCmdArgs& args) { versionBanner(args.game, QV_LISTING); }
