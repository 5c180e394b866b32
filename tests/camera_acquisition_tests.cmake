# The camera tests load the simulated driver (and, for the camera system's
# failures, a variant without some exports) by absolute path, as the program
# loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_tests zorvik64 zorvik64_no_name_abort)
  kelvra_test_file(camera_acquisition_tests SIMDRIVER_LIBRARY zorvik64)
  kelvra_test_file(camera_acquisition_tests SIMDRIVER_LIBRARY_NO_NAME_ABORT zorvik64_no_name_abort)
endif()
target_link_libraries(camera_acquisition_tests PRIVATE ${CMAKE_DL_LIBS})
# Captures become documents of the real application server.
target_link_libraries(camera_acquisition_tests PRIVATE documents)
