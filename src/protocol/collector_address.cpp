// Alone in its file, so that a build can name the collector without
// touching anything else.
#include "protocol/collector.h"

#ifndef QV_COLLECTOR_ADDRESS
#define QV_COLLECTOR_ADDRESS ""
#endif

const char collectorAddress[] = QV_COLLECTOR_ADDRESS;
