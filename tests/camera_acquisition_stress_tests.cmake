# The camera's live-view runs and the camera system's runs stream from the
# simulated driver, loaded by absolute path as the program loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_stress_tests zorvik64 zorvik64_no_name_abort)
  kelvra_test_file(camera_acquisition_stress_tests SIMDRIVER_LIBRARY zorvik64)
  kelvra_test_file(camera_acquisition_stress_tests SIMDRIVER_LIBRARY_NO_NAME_ABORT zorvik64_no_name_abort)
endif()
target_link_libraries(camera_acquisition_stress_tests PRIVATE ${CMAKE_DL_LIBS})
