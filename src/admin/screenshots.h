// Screenshot requests to the players' client modules: the rate limits, the
// serial window, the placeholder and index pages, and qv_sv_GetSs.
#ifndef QV_ADMIN_SCREENSHOTS_H
#define QV_ADMIN_SCREENSHOTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// The screenshot directory, ending in "/": qv_sv_SsPath, or svss/ under the
// home directory. Valid until the next call.
const char* screenshotDir();

// Brings qv_sv_SsNext into its window and gives the serial a request (or a
// probe) carries; does not advance it.
int screenshotSerialInRange();
// A request's token, bound to the player by his third init word: the tens
// of the random word are even for a real request and odd for a probe.
struct stSvSlot;
uint32_t screenshotToken(uint32_t word, const stSvSlot& s, bool probe);
// The 'I' text, queued to the slot.
void queueScreenshotRequest(stQvSv* game, int slot, uint32_t token, int serial);
// How long from `now` until the rate limits would let a request of the slot
// through; 0 when one would pass now.
int32_t screenshotRateLimitWaitMs(int slot, int32_t now);

// slot 0..63. The serial of the request, or 0 when a rate limit refused it.
int requestScreenshot(stQvSv* game, int slot);
// The request and the line qv_sv_GetSs prints for it; true when it was made.
bool requestScreenshotReported(stQvSv* game, int slot);
// qv_sv_GetSs's closing line: how many requests were made.
void reportScreenshotCount(stQvSv* game, int count);

struct stSvCmdArgs;
void cmdGetSs(const stSvCmdArgs& args);

#endif
