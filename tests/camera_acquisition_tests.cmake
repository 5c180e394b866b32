# The frame-settings tests read the parameters of cameras of the simulated
# driver, loaded by absolute path as the program loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_tests zorvik64)
  target_compile_definitions(camera_acquisition_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(camera_acquisition_tests PRIVATE ${CMAKE_DL_LIBS})
