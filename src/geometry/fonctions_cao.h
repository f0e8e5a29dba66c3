#pragma once
// fonctions_cao: the geometry every command shares. Points and point lists,
// triangles and triangle lists, segments, polylines and vectors, with the
// conversions to and from the exchange arrays. Records are plain values
// copied into the lists; algorithms are free functions over them with no
// exchange-array code inside. Coordinates that are not finite are refused
// when an array is read, so they never reach an algorithm.
#include "geometry/fonctions_cao_points.h"
#include "geometry/fonctions_cao_segments.h"
#include "geometry/fonctions_cao_triangles.h"
