# The stress tests load the simulated driver by absolute path.
add_dependencies(simdriver_stress_tests zorvik64)
target_compile_definitions(simdriver_stress_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
target_link_libraries(simdriver_stress_tests PRIVATE ${CMAKE_DL_LIBS})
