#include "supervision/confirmation.h"

// Does nothing yet: nobody is confirmed or forced to spectate before his
// client comes up.
void confirmationStep(stQvSv*, int, int32_t, int32_t, int32_t) {}

// Does nothing yet: only a connecting player's name makes him a spectator.
void spectatorNameStep(stQvSv*, int) {}

// Does nothing yet: scores are not fetched, so every score reads 0.
void lowScoreStep(stQvSv*, int, int32_t) {}
