// What the module saves when the library is unloaded.
#ifndef QV_DATA_UNLOAD_SAVE_H
#define QV_DATA_UNLOAD_SAVE_H

// Silences printing for good, then flushes the aliases and the statistics
// when the module was ever started, and closes the journals kept open. Run
// by static destruction just before the state object goes; it writes no
// other file and loads nothing.
void saveAtUnload();

#endif
