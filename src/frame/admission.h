// The game's admission callback: reservation claims and the minutes a key
// is still kept out by the ban list.
#ifndef QV_FRAME_ADMISSION_H
#define QV_FRAME_ADMISSION_H

extern "C" int sv_admissionQuery(const char* text);

#endif
