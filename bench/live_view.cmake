# The live view runs on the simulated driver, loaded by absolute path.
target_link_libraries(bench_live_view PRIVATE ${CMAKE_DL_LIBS})
target_include_directories(bench_live_view PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_live_view zorvik64)
target_compile_definitions(bench_live_view PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
