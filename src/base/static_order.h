// The order in which the library's static objects are built at load and,
// in reverse, destroyed at unload. Lower numbers are built first and
// destroyed last; each object that takes part names its own number here, so
// that the order holds across files without any of them including another
// subsystem's header.
#ifndef QV_BASE_STATIC_ORDER_H
#define QV_BASE_STATIC_ORDER_H

// The state object: destroyed last, releasing the keyed tables and the
// players' download buffers.
#define QV_ORDER_STATE 1000
// The unload save: silences printing and flushes the aliases and the
// statistics while the keyed tables still hold their records.
#define QV_ORDER_UNLOAD_SAVE 1001
// The ban list with its texts.
#define QV_ORDER_BAN_LIST 1002
// The administrative lists, the open descriptors and the transfer and
// screenshot buffers: the first to go.
#define QV_ORDER_COMPANIONS 1003

#define QV_STATIC_ORDER(n) __attribute__((init_priority(n)))

#endif
