// Screenshot requests to the players' client modules: the rate limits, the
// serial window, the placeholder and index pages, and qv_sv_GetSs.
#ifndef QV_ADMIN_SCREENSHOTS_H
#define QV_ADMIN_SCREENSHOTS_H

#include "qv/qvsv.h"

// The screenshot directory, ending in "/": qv_sv_SsPath, or svss/ under the
// home directory. Valid until the next call.
const char* screenshotDir();

// slot 0..63. The serial of the request, or 0 when a rate limit refused it.
int requestScreenshot(stQvSv* game, int slot);
// The request and the line qv_sv_GetSs prints for it; true when it was made.
bool requestScreenshotReported(stQvSv* game, int slot);
// qv_sv_GetSs's closing line: how many requests were made.
void reportScreenshotCount(stQvSv* game, int count);

struct stSvCmdArgs;
void cmdGetSs(const stSvCmdArgs& args);

#endif
