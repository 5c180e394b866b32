# The live view runs on the simulated driver, loaded by absolute path.
target_link_libraries(bench_live_view PRIVATE ${CMAKE_DL_LIBS})
target_include_directories(bench_live_view PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_live_view PRIVATE bench_build_files)
kelvra_test_file(bench_live_view SIMDRIVER_LIBRARY zorvik64)
