# The driver interface is also compiled as C, as the driver library sees it.
target_sources(camera_driver_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/camera/driver/ZorvikAPICheck.c)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/camera/driver/ZorvikAPICheck.c
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# The loader's tests load the simulated driver and its variants by absolute path.
if(TARGET zorvik64)
  add_dependencies(camera_driver_tests zorvik64 zorvik64_no_set_param zorvik64_no_name_abort)
  kelvra_test_file(camera_driver_tests SIMDRIVER_LIBRARY zorvik64)
  kelvra_test_file(camera_driver_tests SIMDRIVER_LIBRARY_NO_SET_PARAM zorvik64_no_set_param)
  kelvra_test_file(camera_driver_tests SIMDRIVER_LIBRARY_NO_NAME_ABORT zorvik64_no_name_abort)
endif()
