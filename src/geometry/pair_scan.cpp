// TrianglePairScan is header-only (its visits are inlined into the callers'
// loops); this file keeps the unit in the library's source list.
#include "geometry/pair_scan.h"
