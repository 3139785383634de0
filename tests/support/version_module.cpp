// A module that only answers the version query: a stand-in for a newer (or
// equal) server module placed in the game's base directory.
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) const char* sb(void*, int code, int, int, char*, int) {
    return code == 0x11 ? reinterpret_cast<const char*>((intptr_t)QV_FAKE_VERSION) : nullptr;
}
