# The movie runs on the simulated driver, loaded by absolute path.
target_link_libraries(bench_movie PRIVATE ${CMAKE_DL_LIBS})
target_include_directories(bench_movie PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_movie zorvik64)
target_compile_definitions(bench_movie PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
