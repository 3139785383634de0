// The administrator's program, started on each image received intact.
#ifndef QV_PROTOCOL_SCREENSHOT_COMMAND_H
#define QV_PROTOCOL_SCREENSHOT_COMMAND_H

// Starts qv_sv_SsCmd, when set, with the image path as its only argument
// (argument zero) and collects the commands that have finished; never waits.
void startScreenshotCommand(const char* image);

#endif
