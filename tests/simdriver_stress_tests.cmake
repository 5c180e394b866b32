# The stress tests load the simulated driver by absolute path.
add_dependencies(simdriver_stress_tests zorvik64)
kelvra_test_file(simdriver_stress_tests SIMDRIVER_LIBRARY zorvik64)
target_link_libraries(simdriver_stress_tests PRIVATE ${CMAKE_DL_LIBS})
