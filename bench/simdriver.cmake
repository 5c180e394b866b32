# The image model is linked in; the driver library is loaded by absolute path.
target_link_libraries(bench_simdriver PRIVATE simdriver_model ${CMAKE_DL_LIBS})
target_include_directories(bench_simdriver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_simdriver zorvik64)
target_compile_definitions(bench_simdriver PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
