# The region benchmark paints on the fake viewer of the tests.
target_include_directories(bench_roi_paint PRIVATE ${CMAKE_SOURCE_DIR}/tests)
