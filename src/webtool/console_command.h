// Console commands run from the web tool with the engine's console output
// captured, and the "Game Command Results" page that shows them.
#ifndef QV_WEBTOOL_CONSOLE_COMMAND_H
#define QV_WEBTOOL_CONSOLE_COMMAND_H

#include "qv/qvsv.h"

struct stSvPage;

#define QV_COMMAND_MAX 1024
#define QV_CAPTURE_MAX 4096

// Runs the command text at the page's start (the caller has checked the web
// key and put it there) unless it names the web key or rcon, and replaces
// the page with the results page.
void webExecCommand(stQvSv* game, stSvPage* page);

#endif
