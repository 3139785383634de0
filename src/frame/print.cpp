/*
 * Formats one message for the game console and then, by level, for the violation or cheat log and
 * the session log.
 */
#include "frame/print.h"

#include <stdarg.h>
#include <stdio.h>

#include "frame/state.h"
#include "frame/text.h"

int sv_print(stQvSv* game, int level, const char* fmt, ...) {
    if (shuttingDown) return 1;
    char text[4150];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (game && game->printConsole) game->printConsole(text, 'A');
    if (level == -1)
        trLog(homeFilePath("sv_viol.log"), "%s", text);
    else if (level <= -2)
        trLog(homeFilePath("sv_cheat.log"), "%s", text);
    if (!sv.enabled) return 1;
    // The only 0 result: the module is enabled, but the session log did not take the message.
    if (level > sv.sessionLogLevel || !sv.sessionLogPath[0]) return 0;
    trLog(sv.sessionLogPath, "%s", text);
    return 1;
}
