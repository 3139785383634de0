#include "updates/local_versions.h"

// Does nothing yet: no plug-in is loaded, so both versions stay 0 and every
// feature gated on them keeps its old-client behaviour.
void sv_checkLocalVersions(stQvSv*) {}
