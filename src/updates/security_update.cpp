#include "updates/security_update.h"

// Does nothing yet: a security file left in the home directory stays where
// it is, untouched, until the security data can be merged.
void sv_checkForSecurityUpdate(stQvSv*) {}
