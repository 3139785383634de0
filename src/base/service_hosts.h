// Built-in outside servers of the service: host names of our own, reached
// through the host-name cache like any configured host.
#ifndef QV_BASE_SERVICE_HOSTS_H
#define QV_BASE_SERVICE_HOSTS_H

#define QV_GAME_SHORT_NAME "VRK"
#define QV_SERVICE_DOMAIN "quorvane.net"
#define QV_NAMEREG_HOST "names.quorvane.net"
#define QV_BAN_HOST QV_GAME_SHORT_NAME "-b." QV_SERVICE_DOMAIN
// The security servers known before any qvsv.db, identifiers 2 to 5.
#define QV_SECURITY_HOSTS {"sec1.quorvane.net", "sec2.quorvane.net", "sec3.quorvane.net", "sec4.quorvane.net"}
#define QV_SECURITY_PORT 24305

#endif
