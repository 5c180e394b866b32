# The image model is linked in; the driver library is loaded by absolute path.
target_link_libraries(bench_simdriver PRIVATE simdriver_model ${CMAKE_DL_LIBS})
target_include_directories(bench_simdriver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_simdriver PRIVATE bench_build_files)
kelvra_test_file(bench_simdriver SIMDRIVER_LIBRARY zorvik64)
