# Side-by-side comparisons with peer libraries, built only where the peer is
# installed.
find_package(CGAL QUIET)
if(CGAL_FOUND)
  add_executable(bench_delaunay_cgal ${CMAKE_CURRENT_SOURCE_DIR}/peers/bench_delaunay_cgal.cpp)
  target_link_libraries(bench_delaunay_cgal PRIVATE CGAL::CGAL benchmark::benchmark)
endif()

# The triangulation command beside CGAL's constrained Delaunay triangulation.
if(CGAL_FOUND AND TARGET bench_triangulation)
  target_link_libraries(bench_triangulation PRIVATE CGAL::CGAL)
  target_compile_definitions(bench_triangulation PRIVATE VX_WITH_CGAL=1)
endif()

# Point location beside bench_queries' identification.
if(CGAL_FOUND)
  add_executable(bench_queries_cgal ${CMAKE_CURRENT_SOURCE_DIR}/peers/bench_queries_cgal.cpp)
  target_link_libraries(bench_queries_cgal PRIVATE CGAL::CGAL benchmark::benchmark)
endif()

# Triangulation at scale beside CGAL's Delaunay insertion.
if(CGAL_FOUND AND TARGET bench_triangulation_scale)
  target_link_libraries(bench_triangulation_scale PRIVATE CGAL::CGAL)
  target_compile_definitions(bench_triangulation_scale PRIVATE VX_WITH_CGAL=1)
endif()
