# The movie runs on the simulated driver, loaded by absolute path.
target_link_libraries(bench_movie PRIVATE ${CMAKE_DL_LIBS})
target_include_directories(bench_movie PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_movie PRIVATE bench_build_files)
kelvra_test_file(bench_movie SIMDRIVER_LIBRARY zorvik64)
