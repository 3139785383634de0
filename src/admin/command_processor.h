// The single entry of every administrative line: console, rcon and the
// lines of configuration files.
#ifndef QV_ADMIN_COMMAND_PROCESSOR_H
#define QV_ADMIN_COMMAND_PROCESSOR_H

#include "admin/command_table.h"
#include "qv/qvsv.h"

// `line` is writable and changed in place; depth is 0 for console lines and
// a file's depth + 1 for its lines. Always 1: a command is never retried.
int sv_processCmd(stQvSv* game, int length, char* line, int depth);

// The line from token i on (an opening quote excluded), or "" past the last.
char* restOfLine(const stSvCmdArgs& args, int i);

void cmdEnable(const stSvCmdArgs& args);
void cmdDisable(const stSvCmdArgs& args);
void cmdLoad(const stSvCmdArgs& args);
void cmdVersion(const stSvCmdArgs& args);

#endif
