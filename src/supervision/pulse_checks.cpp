#include "supervision/pulse_checks.h"

#include "base/state.h"
#include "base/text.h"

// Does nothing yet: no MD5-tool query is sent, so none goes unanswered.
bool md5ToolStep(stQvSv*, int, int32_t) { return false; }

// The rules of this turn read the new text; its score counts at the next.
void scoreTextRefresh(stQvSv* game, int slot) {
    char* text = sv.slots[slot].scoreText;
    trf(text, sizeof sv.slots[slot].scoreText, "%d", slot);
    if (game->queryEngine) game->queryEngine(QV_Q_SCORE, text);
    text[sizeof sv.slots[slot].scoreText - 1] = 0;
}

// Does nothing yet: no pattern entry is handed to the clients.
bool patternSteps(stQvSv*, int, int32_t) { return false; }
