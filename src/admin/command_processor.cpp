#include "admin/command_processor.h"

#include "frame/print.h"

int sv_processCmd(stQvSv* game, int length, char* line, int) {
    sv_print(game, 1, "Unknown Command/Setting: %.*s", length > 0 ? length : 0, line ? line : "");
    return 1;
}
