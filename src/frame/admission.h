// The game's admission callback: reservation claims and the minutes a key
// is still kept out by the ban list.
#ifndef QV_FRAME_ADMISSION_H
#define QV_FRAME_ADMISSION_H

// "WTQ: " and tokens: 0 claimed, 1 rejected, -1 rejected without a key.
// Any other text, a key: the whole minutes left of its kick, -1 for a ban
// in force, 0 when nothing keeps it out. The text is not changed.
extern "C" int sv_admissionQuery(const char* text);

#endif
