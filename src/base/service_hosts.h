// Built-in outside servers of the service: host names of our own, reached
// through the host-name cache like any configured host.
#ifndef QV_BASE_SERVICE_HOSTS_H
#define QV_BASE_SERVICE_HOSTS_H

#define QV_GAME_SHORT_NAME "VRK"
#define QV_SERVICE_DOMAIN "quorvane.net"
#define QV_NAMEREG_HOST "names.quorvane.net"
#define QV_BAN_HOST QV_GAME_SHORT_NAME "-b." QV_SERVICE_DOMAIN

#endif
