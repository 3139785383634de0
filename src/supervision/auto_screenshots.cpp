#include "supervision/auto_screenshots.h"

// Does nothing yet: screenshots are taken only when an administrator asks.
void autoScreenshots(stQvSv*, int, int32_t) {}
