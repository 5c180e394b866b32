# The camera's live-view runs stream from the simulated driver, loaded by
# absolute path as the program loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_stress_tests zorvik64)
  target_compile_definitions(camera_acquisition_stress_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(camera_acquisition_stress_tests PRIVATE ${CMAKE_DL_LIBS})
