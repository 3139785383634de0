// The notice that tells a player, once a connection, which of this server's
// rules end in a kick.
#ifndef QV_SUPERVISION_RESTRICTION_NOTICE_H
#define QV_SUPERVISION_RESTRICTION_NOTICE_H

#include "qv/qvsv.h"

// Queues the notice to the slot (0..63) and sets its noticeSent, unless it
// was sent before or no such rule is in force; then the next call looks at
// the settings again.
void restrictionNotice(stQvSv* game, int slot);

#endif
